/*
 * Gives lookup combos on a form the host's pick window in place of their own lookup. Route walks
 * the owner's components at every depth and hooks each TKvComboLookup that has no LookupHook yet.
 * The hook reaches the host's Com_F2Window, calls F2GetData with the arguments built by
 * PickArgsOfComboLookup, and counts the lookup as answered only when the result is an array.
 */
#include "peers/workcenter/ComboLookups.h"

#include "platform/automation/ComObj.h"
#include "platform/widgets/KvBtnDBCombo.h"

namespace kvpeer {

using namespace kv;

namespace {

Variant RelayElement(const Variant& openParam, int index) {
    if (!VarIsArray(openParam))
        return Variant();
    // The index is counted from the array's low bound. An index past the high bound gives an empty
    // Variant: with bounds 0..9, index 10 yields empty.
    const int at = VarArrayLowBound(openParam, 1) + index;
    return at <= VarArrayHighBound(openParam, 1) ? openParam.Get(at) : Variant();
}

void Route(TComponent& owner, const std::weak_ptr<IDispatch>& host) {
    for (int i = 0; i < owner.ComponentCount(); ++i) {
        TComponent* c = owner.Components(i);
        if (auto* combo = dynamic_cast<TKvComboLookup*>(c); combo && !combo->LookupHook) {
            // The hook holds the host only weakly, so it returns false once the host is gone. It
            // also returns false when the open parameters are not an array.
            combo->LookupHook = [host](TObject*, const TKvBaseClassParam& param, Variant& answer) {
                const DispatchPtr manager = host.lock();
                if (!manager || !VarIsArray(param.FF2OpenParam()))
                    return false;
                const Variant window = OleGet(Variant(manager), "Com_F2Window");
                answer =
                    OleCall(window, "F2GetData", {PickArgsOfComboLookup(param.FF2OpenParam())});
                return VarIsArray(answer);
            };
        }
        // The recursion also goes into each combo's own components, so nested combos get hooked
        // too.
        Route(*c, host);
    }
}

} // namespace

Variant PickArgsOfComboLookup(const Variant& openParam) {
    Variant args = VarArrayCreate({0, 18});
    args.Item(0) = RelayElement(openParam, 0); // table
    args.Item(1) = RelayElement(openParam, 1); // window number
    args.Item(2) = RelayElement(openParam, 2); // values
    args.Item(3) = Variant(false);             // one row
    args.Item(4) = RelayElement(openParam, 4); // text
    // Relay element 5 goes to slot 6. Slots 5, 7 and 15 to 18 stay empty Variants.
    args.Item(6) = RelayElement(openParam, 5); // database
    args.Item(8) = Variant(1);
    args.Item(9) = Variant(false);
    args.Item(10) = RelayElement(openParam, 6); // product
    args.Item(11) = RelayElement(openParam, 7); // extras
    args.Item(12) = RelayElement(openParam, 8);
    args.Item(13) = RelayElement(openParam, 9);
    args.Item(14) = RelayElement(openParam, 10); // BaseLimited
    return args;
}

void RouteComboLookups(TComponent& form, const DispatchPtr& host) {
    Route(form, host);
}

} // namespace kvpeer
