#pragma once
// Shared by the Qt widgetset's tests: the session of the test run (the
// offscreen platform) and helpers to reach the widget of a control.
#include "platform/data/DBClient.h"
#include "platform/qt/QtPeer.h"
#include "platform/qt/QtWidgetset.h"

#include <gtest/gtest.h>

#include <memory>

namespace kvqt {

// The session all tests share (made once, before the first test).
kv::qt::TQtSession& Session();
void SetSession(std::unique_ptr<kv::qt::TQtSession> Session);

// The widget mirroring the control; fails the test when there is none.
QWidget* WidgetOf(const kv::TControl* Control);
template <class W> W* WidgetAs(const kv::TControl* Control) {
    auto* w = qobject_cast<W*>(WidgetOf(Control));
    EXPECT_NE(w, nullptr) << "the widget is not a " << W::staticMetaObject.className();
    return w;
}
// Lets Qt and the application's queue handle what is pending.
void Settle();

// Forgets the application's state a test may leave (main form, termination).
class QtTest : public ::testing::Test {
protected:
    void TearDown() override;
};

// Makes the dataset's fields ID and NAME (10) and its records 1 "R1", 2 "R2", 3 "R3",
// positioned on the first.
inline void MakeThreeRecords(kv::TClientDataSet* ds) {
    ds->FieldDefs()->Add("ID", kv::ftInteger);
    ds->FieldDefs()->Add("NAME", kv::ftString, 10);
    ds->CreateDataSet();
    for (int i = 1; i <= 3; ++i) {
        ds->Append();
        ds->FieldByName("ID")->SetAsInteger(i);
        ds->FieldByName("NAME")->SetAsString("R" + std::to_string(i));
        ds->Post();
    }
    ds->First();
}

} // namespace kvqt
