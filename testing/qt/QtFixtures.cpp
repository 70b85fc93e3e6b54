/*
 * Keeps the test run's one Qt session in a function-local static: SetSession installs or drops it,
 * and Session dereferences it, so Session needs a prior SetSession. Settle pumps the session's
 * events, and QtTest's teardown clears the application's shared state after each test.
 */
#include "testing/qt/QtFixtures.h"

#include <QApplication>

namespace kvqt {

namespace {
std::unique_ptr<kv::qt::TQtSession>& TheSession() {
    static std::unique_ptr<kv::qt::TQtSession> session;
    return session;
}
} // namespace

kv::qt::TQtSession& Session() {
    return *TheSession();
}

void SetSession(std::unique_ptr<kv::qt::TQtSession> Session) {
    TheSession() = std::move(Session);
}

QWidget* WidgetOf(const kv::TControl* Control) {
    kv::qt::IQtPeer* peer = kv::qt::QtPeerOf(Control);
    EXPECT_NE(peer, nullptr) << "no Qt peer";
    return peer ? peer->Widget() : nullptr;
}

void Settle() {
    for (int i = 0; i < 3; ++i)
        Session().ProcessEvents();
}

void QtTest::TearDown() {
    Settle();
    kv::Application->SetMainForm(nullptr);
    kv::Application->ResetTerminated();
    kv::ClearKeyStates();
}

} // namespace kvqt
