#pragma once
// A broker owned by a fake business form, talking to a scripted host; its messages are
// answered by a dialog script.
#include "services/Brokers.h"
#include "testing/DialogScript.h"
#include "testing/ScriptedHost.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorxtest {

using namespace vorx;

// A business form as the broker reads it.
class TFakeForm : public kv::TComponent, public IBrokerOwner, public IBrokerFormOwner {
public:
    explicit TFakeForm(kv::TComponent* AOwner) : kv::TComponent(AOwner) {}

    kv::AnsiString GetBrokerCaption() const override { return Caption; }
    std::uintptr_t GetBrokerHandle() const override { return Handle; }
    kv::AnsiString GetOSCodePage() const override { return OSCodePage; }
    kv::AnsiString GetUICodePage() const override { return UICodePage; }
    int GetUIConvertKind() const override { return UIKind; }

    std::uint64_t GetRightsBits() const override { return Rights; }
    int GetKeptProductID() const override { return ProductID; }
    int GetLookupPhase() const override { return LookupPhase; }
    void SetLookupParam(const kv::Variant& Value) override { LookupParam = Value; }
    kv::Variant GetLookupResult() const override { return LookupResult; }
    void AfterMessage() override { ++AfterMessages; }
    void ConvertByUIKind(const kv::Variant& Value, kv::Variant& Result) override {
        Result = "<" + VarToStr(Value) + ">";
    }

    kv::AnsiString Caption = "frmVorx52";
    std::uintptr_t Handle = 4660;
    kv::AnsiString OSCodePage = "936";
    kv::AnsiString UICodePage = "936";
    int UIKind = 0;
    std::uint64_t Rights = 0;
    int ProductID = 7;
    int LookupPhase = 0;
    kv::Variant LookupParam;
    kv::Variant LookupResult;
    int AfterMessages = 0;
};

class BrokerTest : public ::testing::Test {
protected:
    BrokerTest() {
        broker = kv::NewComponent<TBrokers>(*form);
        broker->ProgramID = "VORX52";
        broker->UserID = "U01";
        broker->CompanyID = "C01";
        broker->DBName = "DEMO";
        broker->Manager = host.Manager();
    }

    // The broker with its sub-objects bound (no program record scripted).
    void Bind() { ASSERT_TRUE(broker->InitServices()); }

    // The elements of a one-dimensional array.
    static std::vector<kv::Variant> Elements(const kv::Variant& a) {
        std::vector<kv::Variant> out;
        for (std::int64_t i = kv::VarArrayLowBound(a, 1); i <= kv::VarArrayHighBound(a, 1); ++i)
            out.push_back(a[static_cast<int>(i)]);
        return out;
    }

    // Every message a test does not script fails it.
    kvtest::DialogScript dialogs;
    kvtest::ScriptedHost host;
    kv::Owned<TFakeForm> form = kv::New<TFakeForm>();
    TBrokers* broker = nullptr;
};

} // namespace vorxtest
