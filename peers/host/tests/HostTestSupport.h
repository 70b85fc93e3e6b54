#pragma once
// A host object over a demo database in a scratch folder, and late-bound calls
// that read back their out arguments.
#include "peers/host/HostManager.h"
#include "platform/automation/ComObj.h"
#include "platform/rtl/CodePage.h"
#include "testing/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace kvpeer::test {

// A member's answer and its arguments as the member left them.
struct Answer {
    kv::Variant value;
    std::vector<kv::Variant> args;
    const kv::Variant& Out(std::size_t index) const { return args.at(index); }
};

inline Answer Call(const kv::Variant& object, const kv::AnsiString& member,
                   std::vector<kv::Variant> args) {
    kv::Variant value = kv::OleCallArgs(object, member, args);
    return {std::move(value), std::move(args)};
}

// A UTF-8 literal as the bytes of a code page (the product's texts are GB by default).
inline kv::AnsiString Cp(const char* utf8, int codePage = 936) {
    return kv::Utf8ToAnsi(utf8, codePage);
}

// Texts as the product passes them: ANSI texts in the code page.
inline kv::Variant Texts(std::initializer_list<const char*> utf8) {
    std::vector<kv::Variant> items;
    for (const char* s : utf8)
        items.emplace_back(Cp(s));
    kv::Variant array = kv::VarArrayCreate({0, static_cast<int>(items.size()) - 1});
    for (std::size_t i = 0; i < items.size(); ++i)
        array.Item(static_cast<int>(i)) = items[i];
    return array;
}

// Sets an environment variable for the life of the object (nullptr unsets it).
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~EnvGuard() { old_.empty() ? ::unsetenv(name_) : ::setenv(name_, old_.c_str(), 1); }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* name_;
    std::string old_;
};

class HostTest : public ::testing::Test {
protected:
    HostOptions Options() const {
        HostOptions options;
        options.databasePath = dir_ / "peers.db";
        options.programFolder = dir_ / "programs";
        return options;
    }

    kv::Variant Host() const { return kv::Variant(host_); }
    kv::Variant Validator() const { return kv::OleGet(Host(), "Com_Validator"); }
    kv::Variant PickWindow() const { return kv::OleGet(Host(), "Com_F2Window"); }
    kv::Variant Counter() const { return kv::OleGet(Host(), "Com_Counter"); }
    HostContext& Context() { return host_->Context(); }
    Database& Db() { return host_->Context().Data(); }

    // CheckValue / QueryData with the demo database's name.
    Answer Lookup(const char* member, const char* table, const char* check,
                  const kv::Variant& params) const {
        return Call(Validator(), member,
                    {kv::Variant(Cp(table)), kv::Variant(Cp(check)), kv::Variant(Cp("DEMO")),
                     params, kv::Variant()});
    }
    // A named server function through GETCOUNTER, with the demo session.
    kv::Variant Run(const char* function, const kv::Variant& params) const {
        return kv::OleCall(Counter(), "GETCOUNTER",
                           {kv::Variant(Cp(function)), params, Texts({"DEMO", "DEMO"})});
    }

    kvtest::ScratchDir dir_{"kvhost"};
    std::shared_ptr<HostManager> host_ = std::make_shared<HostManager>(Options());
};

} // namespace kvpeer::test
