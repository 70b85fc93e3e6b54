/*
 * Tests the automation layer, where objects expose properties and methods by name through a
 * dispatch variant and are created from a prog ID. Creation works from an in-process factory
 * registration or from a module path found in a registry. Counter is the host-side object the
 * first three tests drive. OleMessage turns an EOleError into its message text, so assertions can
 * match on substrings. The module fixture points the registry at a file in a scratch directory and
 * registers three prog IDs before each test, then clears the variable after it.
 */
#include "platform/automation/ComObj.h"
#include "platform/automation/AutoObject.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Registry.h"
#include "testing/TestPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace kv;
using ::testing::HasSubstr;

namespace {

// A host-like object: a counter property, a method with an out parameter, a sub-object.
class Counter : public TAutoObject {
public:
    Counter() {
        Property(
            "Value", [this] { return Variant(value_); },
            [this](const Variant& v) { value_ = VarToInt(v); });
        Property("Version", [] { return Variant(8000); });
        // The two trailing numbers bound the argument count; the error test shows that calls with
        // none or with two arguments are rejected.
        Method(
            "Add", [this](AutoArgs a) { return Variant(value_ += VarToInt(Arg(a, 0))); }, 1, 1);
        // Lookup(key, out result): writes the answer into the second argument.
        Method(
            "Lookup",
            [](AutoArgs a) {
                // Writing into a[1] is what the caller sees back in its own argument vector: with
                // "K1" the out value becomes the array [1, "K1"].
                a[1] = VarArrayOf({Variant(1), Arg(a, 0)});
                return Variant(true);
            },
            2, 2);
        Property("Child", [this] { return Variant(child_); });
    }

private:
    int value_ = 0;
    std::shared_ptr<TAutoObject> child_ = std::make_shared<TAutoObject>();
};

// Runs `call` and returns the EOleError message, or "(no error)" when it returns normally; any
// other exception escapes and fails the test.
AnsiString OleMessage(const std::function<void()>& call) {
    try {
        call();
    } catch (const EOleError& e) {
        return e.Message();
    }
    return "(no error)";
}

} // namespace

TEST(Automation, MembersByNameWithoutRegardToCase) {
    // The registration lasts for this test's scope; "test.counter" below still finds it although
    // the case differs.
    ComFactoryRegistration reg("Test.Counter", [] { return std::make_shared<Counter>(); });
    Variant obj = CreateOleObject("test.counter");
    ASSERT_TRUE(VarIsDispatch(obj));
    OleSet(obj, "value", 5);
    EXPECT_EQ(VarToInt(OleCall(obj, "ADD", {3})), 8);
    EXPECT_EQ(VarToInt(OleGet(obj, "Value")), 8);
    EXPECT_EQ(VarToInt(OleCall(obj, "version")), 8000); // a property read like a method
    EXPECT_TRUE(VarIsDispatch(OleGet(obj, "Child")));
}

TEST(Automation, OutParametersAreWrittenBack) {
    Variant obj(std::make_shared<Counter>());
    std::vector<Variant> args{Variant("K1"), Variant()};
    EXPECT_TRUE(VarToBool(OleCallArgs(obj, "Lookup", args)));
    ASSERT_TRUE(VarIsArray(args[1]));
    EXPECT_EQ(VarToStr(args[1][1]), "K1");

    // Through a by-reference argument the caller's own variable receives it.
    Variant result;
    // VarByRef(result) makes the write to a[1] land in `result` itself, not only in the vector
    // element.
    std::vector<Variant> byRef{Variant("K2"), VarByRef(result)};
    OleCallArgs(obj, "Lookup", byRef);
    EXPECT_EQ(VarToStr(result[1]), "K2");
}

TEST(Automation, ErrorsNameTheMember) {
    Variant obj(std::make_shared<Counter>());
    EXPECT_THAT(OleMessage([&] { OleCall(obj, "Missing"); }), HasSubstr("'Missing'"));
    EXPECT_THAT(OleMessage([&] { OleSet(obj, "Version", 1); }), HasSubstr("read-only"));
    EXPECT_THAT(OleMessage([&] { OleCall(obj, "Add"); }), HasSubstr("number of parameters"));
    EXPECT_THAT(OleMessage([&] {
                    OleCall(obj, "Add", {1, 2});
                }),
                HasSubstr("number of parameters"));
    // An integer variant is not a dispatch object, so no member can be called on it.
    EXPECT_THAT(OleMessage([&] { OleCall(Variant(3), "Add", {1}); }),
                HasSubstr("automation object"));
    EXPECT_THAT(OleMessage([&] { CreateOleObject("No.Such"); }), HasSubstr("Invalid class string"));
}

class ModuleFactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("KRV_REGISTRY", (dir_ / "registry.ini").c_str(), 1);
        Register("KvTest.Echo", kvtest::BinDir() / "kvtestcom.so");
        Register("KvTest.Broken", kvtest::BinDir() / "kvtestnofactory.so");
        // This module file is never created, so loading fails, and the test expects the prog ID in
        // the message.
        Register("KvTest.Gone", dir_ / "missing.so");
    }
    void TearDown() override { ::unsetenv("KRV_REGISTRY"); }

    static void Register(const AnsiString& progId, const std::filesystem::path& module) {
        TRegistry reg;
        reg.SetRootKey(HKEY_CLASSES_ROOT);
        // Opens the \ProgId\InprocServer32 key, creating it (true); its empty-named default value
        // receives the module path.
        ASSERT_TRUE(reg.OpenKey("\\" + progId + "\\InprocServer32", true));
        reg.WriteString("", module.string());
    }

    kvtest::ScratchDir dir_{"kvcom"};
};

TEST_F(ModuleFactoryTest, CreatesTheObjectFromTheRegisteredModule) {
    Variant echo = CreateOleObject("KvTest.Echo");
    // "echo" is matched against the method "Echo" without regard to case.
    EXPECT_EQ(VarToStr(OleCall(echo, "echo", {"abc"})), "abc");
    // A second object comes from the module already loaded.
    EXPECT_EQ(VarToInt(OleCall(CreateOleObject("KVTEST.ECHO"), "Echo", {7})), 7);
}

TEST_F(ModuleFactoryTest, ModuleFailuresNameTheProgId) {
    EXPECT_THAT(OleMessage([] { CreateOleObject("KvTest.Broken"); }),
                HasSubstr("no object factory"));
    EXPECT_THAT(OleMessage([] { CreateOleObject("KvTest.Gone"); }), HasSubstr("KvTest.Gone"));
}
