#pragma once
// The host workbench's automation object "NimbarWorkCenter.Manager" and its
// sub-objects Com_Validator, Com_F2Window and Com_Counter, over the peers'
// database. The product reaches them only late-bound; tests and the host
// executable also use the C++ side (context, recorded calls).
#include "peers/host/CallLog.h"
#include "peers/host/HostContext.h"
#include "platform/automation/AutoObject.h"

#include <deque>
#include <memory>

namespace kvpeer {

inline constexpr const char* HostProgId = "NimbarWorkCenter.Manager";

// Com_Validator: ProductID and BaseLimited (written before each call),
// CheckValue and QueryData by table code and check number, QueryMaxSeq.
class HostValidator : public kv::TAutoObject {
public:
    explicit HostValidator(std::shared_ptr<HostContext> host);

private:
    kv::Variant Lookup(kv::AutoArgs args, bool firstRowOnly);
    kv::Variant QueryMaxSeq(kv::AutoArgs args);

    std::shared_ptr<HostContext> host_;
    int productId_ = 0;
    kv::AnsiString baseLimited_;
};

// Com_F2Window: the pick window (F2GetData) and the date, phrase, character and
// calculator windows, answered by the context's window script.
class HostPickWindow : public kv::TAutoObject {
public:
    explicit HostPickWindow(std::shared_ptr<HostContext> host);

private:
    kv::Variant F2GetData(kv::AutoArgs args);
    kv::Variant ShowInputDay(kv::AutoArgs args);
    kv::Variant GetPhrase2(kv::AutoArgs args);
    kv::Variant ShowCharaters(kv::AutoArgs args);
    kv::Variant GetCalcValue(kv::AutoArgs args);
    WindowAnswer Ask(HostWindow window, kv::AutoArgs args);

    std::shared_ptr<HostContext> host_;
};

// Com_Counter: GETCOUNTER (named server functions) and GetSysInfo.
class HostCounter : public kv::TAutoObject {
public:
    explicit HostCounter(std::shared_ptr<HostContext> host);

private:
    std::shared_ptr<HostContext> host_;
};

struct HelpCall {
    kv::AnsiString program; // the first three letters of the program id
    kv::AnsiString key;
};

class HostManager : public kv::TAutoObject {
public:
    explicit HostManager(HostOptions options = HostOptions::FromEnvironment());

    HostContext& Context() { return *host_; }
    int ConnectCount() const { return connects_; }
    // The latest CallHelp calls (CallLog.h), oldest first.
    const std::deque<HelpCall>& HelpCalls() const { return helpCalls_; }

private:
    kv::Variant ExecWork(kv::AutoArgs args);

    std::shared_ptr<HostContext> host_;
    std::shared_ptr<HostValidator> validator_;
    std::shared_ptr<HostPickWindow> pickWindow_;
    std::shared_ptr<HostCounter> counter_;
    int connects_ = 0;
    std::deque<HelpCall> helpCalls_;
};

// A new host object with the settings of the environment.
kv::DispatchPtr CreateHostManager();

} // namespace kvpeer
