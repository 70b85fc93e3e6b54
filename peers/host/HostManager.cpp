/*
 * Implements the automation objects that clients reach late-bound. HostManager builds one shared
 * HostContext and hands it to the three sub-objects, which it exposes as properties, so all of
 * them share the same options, connections, window script and function tables. Each object
 * registers its properties and its methods in its constructor as lambdas that capture this, with
 * each method's least and most argument counts after it. A call turns the caller's variants into
 * plain values, with arrays flattened by ParameterValues, and passes them to a lookup, numbering,
 * window, server-function or program runner of the context. It then writes any result into the
 * by-reference argument slots and returns a status variant.
 */
#include "peers/host/HostManager.h"

#include "peers/host/DocumentNumbers.h"
#include "peers/host/HostSql.h"
#include "peers/host/Lookups.h"
#include "peers/host/MessageCatalogue.h"
#include "peers/host/SystemSettings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NumConv.h"

namespace kvpeer {

namespace {

// Runs each argument through VarDeref and keeps argument order and count, so a window request
// holds the caller's values and not their reference slots.
std::vector<kv::Variant> ArgValues(kv::AutoArgs args) {
    std::vector<kv::Variant> values;
    values.reserve(args.size());
    for (const kv::Variant& arg : args)
        values.push_back(kv::VarDeref(arg));
    return values;
}

// An index past the end gives a static Empty variant instead of throwing, so short caller arrays
// read as Empty. For example, a one-element session array gives Empty for index 1. The static
// lives for the whole program, so the returned reference stays valid.
const kv::Variant& Element(const std::vector<kv::Variant>& values, std::size_t index) {
    static const kv::Variant empty;
    return index < values.size() ? values[index] : empty;
}

// An integer argument; 0 for Empty, Null or a value that is no number.
int IntOr0(const kv::Variant& value) {
    try {
        return kv::VarIsEmptyOrNull(value) ? 0 : kv::VarToInt(value);
    } catch (const kv::Exception&) {
        return 0;
    }
}

} // namespace

// --- Com_Validator ------------------------------------------------------------------------

HostValidator::HostValidator(std::shared_ptr<HostContext> host) : host_(std::move(host)) {
    // ProductID starts from the options, but unlike the manager's read-only ProductID it can be
    // written, and a non-numeric write stores 0 through IntOr0.
    productId_ = host_->Options().productId;
    Property(
        "ProductID", [this] { return kv::Variant(productId_); },
        [this](const kv::Variant& v) { productId_ = IntOr0(v); });
    Property(
        "BaseLimited", [this] { return kv::Variant(baseLimited_); },
        [this](const kv::Variant& v) { baseLimited_ = kv::VarToStr(v); });
    // CheckValue and QueryData share Lookup and differ only in whether the out slot gets the first
    // row or every row; both need exactly 5 arguments.
    Method(
        "CheckValue", [this](kv::AutoArgs a) { return Lookup(a, true); }, 5, 5);
    Method(
        "QueryData", [this](kv::AutoArgs a) { return Lookup(a, false); }, 5, 5);
    Method(
        "QueryMaxSeq", [this](kv::AutoArgs a) { return QueryMaxSeq(a); }, 7, 7);
}

// [table, check number, database, parameters, out result]
kv::Variant HostValidator::Lookup(kv::AutoArgs args, bool firstRowOnly) {
    // The lookup reads the table (0), the check number (1) and the flattened parameters (3) on the
    // read-only connection, with texts in the database code page.
    const int codePage = host_->DatabaseCodePage();
    const std::optional<kv::Variant> rows =
        RunLookup(host_->ReadOnlyData(), LookupKind::Check, Arg(args, 0), Arg(args, 1),
                  ParameterValues(Arg(args, 3)), codePage);
    kv::Variant& result = args[4];
    // Both no answer and an array with a high bound below 0 report false. The out slot is still
    // reset, to Empty or to an empty array, so the caller's old value does not survive.
    if (!rows || kv::VarArrayHighBound(*rows, 1) < 0) {
        result = firstRowOnly ? kv::Variant() : ArrayOf({});
        return kv::Variant(false);
    }
    // Element 0 is taken as the first row. With three rows, CheckValue gives row 0 and QueryData
    // gives the whole three-row array.
    result = firstRowOnly ? rows->Get(0) : *rows;
    return kv::Variant(true);
}

// [table, key fields, key values, date text, program, database, out number]
kv::Variant HostValidator::QueryMaxSeq(kv::AutoArgs args) {
    // Reads arguments 0, 1, 2, 3 and 5. The key values are flattened like lookup parameters, and
    // the number comes from the writable connection through host_->Data().
    NumberRequest request;
    request.table = Arg(args, 0);
    request.keyFields = Arg(args, 1);
    request.keyValues = ParameterValues(Arg(args, 2));
    request.dateText = Arg(args, 3);
    request.database = Arg(args, 5);
    const std::optional<kv::AnsiString> number =
        NextDocumentNumber(host_->Data(), request, host_->DatabaseCodePage());
    // When no number comes back, the out slot gets an empty text, and the Boolean return tells the
    // two cases apart.
    args[6] = number ? kv::Variant(*number) : kv::Variant(kv::AnsiString());
    return kv::Variant(number.has_value());
}

// --- Com_F2Window -------------------------------------------------------------------------

HostPickWindow::HostPickWindow(std::shared_ptr<HostContext> host) : host_(std::move(host)) {
    Method(
        "F2GetData", [this](kv::AutoArgs a) { return F2GetData(a); }, 1, 1);
    Method(
        "ShowInputDay", [this](kv::AutoArgs a) { return ShowInputDay(a); }, 1, 1);
    Method(
        "GetPhrase2", [this](kv::AutoArgs a) { return GetPhrase2(a); }, 4, 4);
    Method(
        "ShowCharaters", [this](kv::AutoArgs a) { return ShowCharaters(a); }, 5, 5);
    Method(
        "GetCalcValue", [this](kv::AutoArgs a) { return GetCalcValue(a); }, 2, 2);
}

// Carries only the window kind and the dereferenced arguments. The four simple windows go through
// here, while F2GetData builds its own request with the candidate rows and titles.
WindowAnswer HostPickWindow::Ask(HostWindow window, kv::AutoArgs args) {
    WindowRequest request;
    request.window = window;
    request.args = ArgValues(args);
    return host_->Windows().Answer(std::move(request));
}

// [the 19 elements of the pick window's arguments]: chosen rows, or Empty.
kv::Variant HostPickWindow::F2GetData(kv::AutoArgs args) {
    // The single argument is itself an array: 0 is the table, 1 the check number, 2 the lookup
    // parameters and 4 the starting filter text. ShowPick also reads element 3 as the
    // multiple-choice flag.
    const std::vector<kv::Variant> pick = ParameterValues(Arg(args, 0));
    WindowRequest request;
    request.window = HostWindow::Pick;
    request.args = ArgValues(args);
    request.table = kv::VarToStr(Element(pick, 0));
    request.number = kv::VarToStr(Element(pick, 1));
    request.text = kv::VarToStr(Element(pick, 4));
    // The pick lookup also fills request.titles with the column titles. When it returns nothing,
    // candidates stays a default Variant.
    const std::optional<kv::Variant> rows =
        RunLookup(host_->ReadOnlyData(), LookupKind::Pick, Element(pick, 0), Element(pick, 1),
                  ParameterValues(Element(pick, 2)), host_->DatabaseCodePage(), &request.titles);
    if (rows)
        request.candidates = *rows;
    // A copy is kept before the request is moved into Answer, because the row indexes that come
    // back refer to these candidates.
    const kv::Variant candidates = request.candidates;
    const WindowAnswer answer = host_->Windows().Answer(std::move(request));
    if (answer.IsCancel())
        return kv::Variant();
    // An answer that is neither a cancel nor a set of rows, such as a value from the window
    // script, is returned unchanged.
    if (!answer.IsRows())
        return answer.Val();
    if (answer.RowIndexes().empty())
        return kv::Variant();
    std::vector<kv::Variant> chosen;
    // Each index is checked against the candidates' upper bound. With three candidates, index 3 or
    // -1 raises EOleError instead of reading outside the array. The chosen rows keep the answer's
    // order, and duplicates are kept.
    for (int row : answer.RowIndexes()) {
        if (!kv::VarIsArray(candidates) || row < 0 || row > kv::VarArrayHighBound(candidates, 1))
            throw kv::EOleError("The pick window has no row " + kv::IntToStr(row));
        chosen.push_back(candidates.Get(row));
    }
    return ArrayOf(std::move(chosen));
}

// [[ROC flag, date text, database]]: the date text, '' when cancelled.
kv::Variant HostPickWindow::ShowInputDay(kv::AutoArgs args) {
    const WindowAnswer answer = Ask(HostWindow::InputDay, args);
    return kv::Variant(answer.IsCancel() ? kv::AnsiString() : kv::VarToStr(answer.Val()));
}

// user, company, window handle, in/out text: 0 and the phrase, or -1 (text kept).
kv::Variant HostPickWindow::GetPhrase2(kv::AutoArgs args) {
    const WindowAnswer answer = Ask(HostWindow::Phrase, args);
    // -1 leaves args[3] untouched, so the caller's text survives a cancel.
    if (answer.IsCancel())
        return kv::Variant(-1);
    args[3] = kv::Variant(kv::VarToStr(answer.Val()));
    return kv::Variant(0);
}

// user, company, kind, flag, window handle text: the chosen characters as an
// array (a single value answered is wrapped), Empty when cancelled.
kv::Variant HostPickWindow::ShowCharaters(kv::AutoArgs args) {
    const WindowAnswer answer = Ask(HostWindow::Characters, args);
    if (answer.IsCancel())
        return kv::Variant();
    // A single value is wrapped in a one-element array, so the caller gets either an array or
    // Empty.
    return kv::VarIsArray(answer.Val()) ? answer.Val() : kv::VarArrayOf({answer.Val()});
}

// in/out text, window handle: the value text, '' when cancelled.
kv::Variant HostPickWindow::GetCalcValue(kv::AutoArgs args) {
    const WindowAnswer answer = Ask(HostWindow::Calculator, args);
    if (answer.IsCancel())
        return kv::Variant(kv::AnsiString());
    const kv::AnsiString value = kv::VarToStr(answer.Val());
    // The text goes both into in/out slot 0 and into the return value.
    args[0] = kv::Variant(value);
    return kv::Variant(value);
}

// --- Com_Counter --------------------------------------------------------------------------

HostCounter::HostCounter(std::shared_ptr<HostContext> host) : host_(std::move(host)) {
    // GETCOUNTER(name, parameters, [company, database])
    Method(
        "GETCOUNTER",
        [this](kv::AutoArgs a) {
            // The optional third argument is a [company, database] array. When it is missing, both
            // elements read as Empty through Element.
            const std::vector<kv::Variant> session = ParameterValues(Arg(a, 2));
            const ServerCall call{*host_, kv::VarToStr(Arg(a, 0)), ParameterValues(Arg(a, 1)),
                                  kv::VarToStr(Element(session, 0)),
                                  kv::VarToStr(Element(session, 1))};
            // The context's function table runs the server function by its name with the flattened
            // parameters.
            return host_->Functions().Run(call);
        },
        2, 3);
    Method(
        "GetSysInfo",
        [this](kv::AutoArgs a) {
            // The one argument is passed on as it is, and the answer uses the read-only connection
            // and the database code page.
            return SystemInfo(host_->ReadOnlyData(), Arg(a, 0), host_->DatabaseCodePage());
        },
        1, 1);
}

// --- NimbarWorkCenter.Manager -------------------------------------------------------------

HostManager::HostManager(HostOptions options)
    : host_(std::make_shared<HostContext>(std::move(options))),
      validator_(std::make_shared<HostValidator>(host_)),
      pickWindow_(std::make_shared<HostPickWindow>(host_)),
      counter_(std::make_shared<HostCounter>(host_)) {
    // DependencyVersion and ProductID are read-only copies of the options. Each sub-object
    // property returns the same shared instance every time, so a value such as
    // Com_Validator.ProductID persists between reads.
    Property("DependencyVersion",
             [this] { return kv::Variant(host_->Options().dependencyVersion); });
    Property("ProductID", [this] { return kv::Variant(host_->Options().productId); });
    Property("Com_Validator", [this] { return kv::Variant(validator_); });
    Property("Com_F2Window", [this] { return kv::Variant(pickWindow_); });
    Property("Com_Counter", [this] { return kv::Variant(counter_); });
    Method(
        "Connect",
        [this](kv::AutoArgs) {
            // Connect calls host_->Data() only for its side effect, so any error from that call
            // surfaces from Connect; connects_ backs ConnectCount.
            host_->Data();
            ++connects_;
            return kv::Variant();
        },
        0, 0);
    Method(
        "GetMessage",
        [this](kv::AutoArgs a) {
            // Unlike the other methods, message texts are converted with the user-interface code
            // page, not the database one.
            return kv::Variant(
                HostMessageText(host_->ReadOnlyData(), Arg(a, 0), Arg(a, 1), host_->UiCodePage()));
        },
        2, 2);
    Method(
        "ExecWork", [this](kv::AutoArgs a) { return ExecWork(a); }, 4, 5);
    Method(
        "CallHelp",
        [this](kv::AutoArgs a) {
            // Elements 0 and 1 of the argument are recorded as program and key, and a missing
            // element becomes the text of Empty.
            const std::vector<kv::Variant> help = ParameterValues(Arg(a, 0));
            Record(helpCalls_,
                   HelpCall{kv::VarToStr(Element(help, 0)), kv::VarToStr(Element(help, 1))});
            return kv::Variant();
        },
        1, 1);
}

// [user, company, program, window handle], parameter, [start kind, flags, extra],
// wait mode, out result: 0 or more started, -1..-7 failures.
kv::Variant HostManager::ExecWork(kv::AutoArgs args) {
    const std::vector<kv::Variant> who = ParameterValues(Arg(args, 0));
    std::vector<kv::Variant> options = ParameterValues(Arg(args, 2));
    // A missing or Empty options argument means start kind 0, flags 4 and no extra value.
    if (options.empty())
        options = {kv::Variant(0), kv::Variant(4), kv::Variant()};
    ExecWorkCall call;
    call.user = kv::VarToStr(Element(who, 0));
    call.company = kv::VarToStr(Element(who, 1));
    call.program = kv::VarToStr(Element(who, 2));
    call.window = Element(who, 3);
    call.parameter = Arg(args, 1);
    // A start kind, flags value or wait mode that is Empty, Null or not a number becomes 0.
    call.startKind = IntOr0(Element(options, 0));
    call.flags = IntOr0(Element(options, 1));
    call.extra = Element(options, 2);
    call.waitMode = IntOr0(Arg(args, 3));
    kv::Variant result;
    const int answer = host_->Programs().Run(host_->ReadOnlyData(), std::move(call),
                                             host_->DatabaseCodePage(), result);
    // ExecWork accepts 4 or 5 arguments, and the result is written back only when the fifth out
    // slot was passed.
    if (args.size() > 4)
        args[4] = result;
    return kv::Variant(answer);
}

// Uses HostManager's default argument, so the options come from HostOptions::FromEnvironment.
kv::DispatchPtr CreateHostManager() {
    return std::make_shared<HostManager>();
}

} // namespace kvpeer
