#pragma once
// The form's language controller: it moves from package to package by name and,
// when a package file exists, is activated and applies the package to a component
// tree; messages are looked up by package, identifier and default.
//
// First stage: no language package is read yet. A package is never found, so
// activation fails and every message lookup gives its default.
#include "platform/classes/Classes.h"
#include "services/KvConverter.h"

namespace vorx {

using namespace kv;

class TKvLangController : public TComponent {
    KV_CLASS(TKvLangController, TComponent)
public:
    explicit TKvLangController(TComponent* AOwner);

    TDesignType DesignType = dtClient;

    const AnsiString& LangPackageName() const { return packageName_; }
    // A new name deactivates the controller and names its package file.
    void SetLangPackageName(const AnsiString& Value);
    const AnsiString& FileName() const { return fileName_; }

    bool Active() const { return active_; }
    // Opens or closes the package; raises when there is no package file to open.
    void SetActive(bool Value);

    // Component names the reader skips.
    TStrings* ExcludeControls() const { return excludeControls_.get(); }
    void SetExcludeControls(TStrings* Value);

    // Whether the package file of the current name exists (never, yet).
    bool PackageExists() const;
    // Applies the open package to Component and the components it owns.
    void ReadComponent(TComponent* Component);

    // The message MsgName of the package, else Default.
    static AnsiString GetLangMsg(TDesignType Design, const AnsiString& PackageName,
                                 const AnsiString& MsgName, const AnsiString& Default);

private:
    AnsiString packageName_;
    AnsiString fileName_;
    bool active_ = false;
    Owned<TStringList> excludeControls_;
};

// The error of the language controller.
class LanguageControllerError : public Exception {
public:
    using Exception::Exception;
};

} // namespace vorx
