#pragma once
// Language packages: one XML file per class (a form's, a data module's) in a folder
// per user-interface language, "<base>MultiLanguage\<CHS|CHT|ENG>\<Class>.Lng",
// whose base is the client path of the client configuration (dtClient) or the server
// path of the server configuration (dtServer).
//
// A package sets published properties of components by name and holds the messages
// the code looks up by identifier:
//
//     <TfrmSingle Caption="...">                 the root's attributes: the form itself
//       <btnSave Caption="Save" Hint="..."/>     the first element named after a component
//       <cbKind Items_2="Closed"/>               line 2 of the component's string list
//       <gdMain Columns.Columns_1.Title.Caption="Unit" Font.Color="clRed"/>
//       <msgSaved Msg="Saved"/>                  a message (GetLangMsg)
//     </TfrmSingle>
//
// An attribute name is a property path: steps separated by '.', blanks around a step
// ignored, the last step the property set. A step before the last is either an
// object property, or Items_N / Columns_N (N a decimal 0..65535): item N of a
// collection, column or item N of a list view, node N (in tree order) of a tree
// view; out of range the walk stays where it is. Name_N as the only step is line N
// of the component's string list Name, added with empty lines before it as needed.
// A path that leads nowhere, or a value the property refuses, sets nothing; the
// other settings still apply.
//
// Package texts are turned into the user-interface code page of the configuration.
// A package is only ever read from its language folder: without one (no client
// path, a code page without a language, a folder missing on disk) the file name is
// the bare package name, which counts as no package.
#include "platform/classes/Classes.h"
#include "platform/rtl/XmlDom.h"
#include "services/KvConverter.h"
#include "services/LangCommon.h"

#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace vorx {

// The error of the language controller.
class LanguageControllerError : public kv::Exception {
public:
    using Exception::Exception;
};

// A package parsed from a file's bytes (LangController.cpp).
class TLangPackage;

KV_EVENT(TLoadComponentEvent, void(kv::TComponent* Component, const kv::TXmlNode& Node));

// The language folder of a user-interface code page: "CHS" for 936, "CHT" for 950,
// "ENG" for 437, '' for any other.
kv::AnsiString LanguageFolderName(const kv::AnsiString& CodePage);
// The package folder of the configuration Design names (ends with '\'); '' when
// there is none.
kv::AnsiString LanguageFolder(TDesignType Design);
// The package file of a class: the folder + PackageName + ".Lng", or the bare name
// with the extension when there is no folder.
kv::AnsiString LanguagePackageFile(TDesignType Design, const kv::AnsiString& PackageName);

// Sets one package setting on Component: walks the property path and sets Value
// where it ends. False when nothing was set.
bool ApplyLangSetting(kv::TComponent* Component, std::string_view Path,
                      const kv::AnsiString& Value);

// Applies one element to one component: every attribute is a setting.
class TComponentRead {
public:
    TComponentRead(kv::TComponent* Component, kv::TXmlNode Node);
    virtual ~TComponentRead();
    TComponentRead(const TComponentRead&) = delete;
    TComponentRead& operator=(const TComponentRead&) = delete;

    kv::TComponent* GetComponent() const { return component_; }
    void SetComponent(kv::TComponent* Value) { component_ = Value; }
    const kv::TXmlNode& GetNode() const { return node_; }
    void SetNode(const kv::TXmlNode& Value) { node_ = Value; }

    // The attribute at an integer position, or of a text name; any other index
    // reads nothing.
    void ReadAttribute(const kv::Variant& Index);
    // Every attribute, in document order.
    virtual void ReadAll();

protected:
    virtual void ApplyAttribute(const kv::TXmlNode& Attribute);

private:
    kv::TComponent* component_;
    kv::TXmlNode node_;
};

// A combo box (the grid pack's too) keeps its selected item across a package.
class TCustomComboBoxRead : public TComponentRead {
public:
    using TComponentRead::TComponentRead;
    void ReadAll() override;
};

class TReaderFactory {
public:
    static std::unique_ptr<TComponentRead> CreateReader(kv::TComponent* Component,
                                                        const kv::TXmlNode& Node);
};

// Applies a loaded package to component trees.
class TLangReader {
public:
    explicit TLangReader(const kv::TXmlDocument& Document);
    virtual ~TLangReader();
    TLangReader(const TLangReader&) = delete;
    TLangReader& operator=(const TLangReader&) = delete;

    // Names of components whose element is not applied (trimmed, without regard to case).
    kv::TStrings* ExcludeControls() const { return excludeControls_.get(); }
    TLoadComponentEvent BeforeLoadComponent;
    TLoadComponentEvent AfterLoadComponent;

    // A form or data module takes the root element's settings; then Component takes
    // the first element named after it (unless excluded), and so on for every
    // component it owns, in order. The package's elements are indexed by name
    // when the reader is made.
    virtual void ReadComponent(kv::TComponent* Component);

protected:
    virtual void DoBeforeLoad(kv::TComponent* Component, const kv::TXmlNode& Node);
    virtual void DoAfterLoad(kv::TComponent* Component, const kv::TXmlNode& Node);

private:
    class TRootTaker;
    void ReadTree(kv::TComponent* Component, TRootTaker& TakesRoot);
    bool Excluded(const kv::AnsiString& Name) const;
    void Apply(kv::TComponent* Component, const kv::TXmlNode& Node);
    // The first element of the name in document order (null when none).
    const kv::TXmlNode* ElementNamed(const kv::AnsiString& Name) const;

    kv::TXmlNode root_;
    std::unordered_map<kv::AnsiString, kv::TXmlNode> elements_;
    kv::Owned<kv::TStringList> excludeControls_;
};

// A package file opened as a document with its reader.
class TLanguageController : public kv::TComponent {
    KV_CLASS(TLanguageController, kv::TComponent)
public:
    explicit TLanguageController(kv::TComponent* AOwner);
    ~TLanguageController() override;

    const kv::AnsiString& FileName() const { return fileName_; }
    // A new name closes the package.
    void SetFileName(const kv::AnsiString& Value);

    // True while a package with a document element is loaded.
    bool Active() const;
    // Opens or closes the package. Opening raises LanguageControllerError when there
    // is no package file ("Cannot Find File %s!") or it does not parse (the
    // parser's reason). While the component is being read from a description the
    // value waits for Loaded.
    void SetActive(bool Value);

    kv::TStrings* ExcludeControls() const { return excludeControls_.get(); }
    // Copies the list (null clears it); the open reader follows every change.
    void SetExcludeControls(kv::TStrings* Value);

    // The open package's reader; LanguageControllerError "No active
    // LanguageController!" when none is open.
    TLangReader* GetReader() const;

    void Loaded() override;

    TLoadComponentEvent BeforeLoadComponent;
    TLoadComponentEvent AfterLoadComponent;
    kv::TNotifyEvent BeforeOpen;
    kv::TNotifyEvent AfterOpen;
    kv::TNotifyEvent BeforeClose;
    kv::TNotifyEvent AfterClose;

protected:
    virtual void DoBeforeOpen();
    virtual void DoAfterOpen();
    virtual void DoBeforeClose();
    virtual void DoAfterClose();
    // The code page package texts are turned into (0: the system's).
    virtual int TextCodePage() const;
    // Whether FileName is a package file in a folder.
    virtual bool FileIsPackage() const;
    // The package FileName holds in TextCodePage; null when it cannot be read or
    // does not parse, with the reason in Reason.
    virtual std::shared_ptr<const TLangPackage> LoadPackage(kv::AnsiString& Reason) const;

private:
    void Open();
    void Close();
    void ExcludeControlsChanged(kv::TObject* Sender);

    kv::AnsiString fileName_;
    std::shared_ptr<const kv::TXmlDocument> document_;
    std::unique_ptr<TLangReader> reader_;
    kv::Owned<kv::TStringList> excludeControls_;
    bool pendingActive_ = false;
};

// The form's controller: it moves from package to package by class name.
class TKvLangController : public TLanguageController {
    KV_CLASS(TKvLangController, TLanguageController)

    // What a held configuration gives: the language folder (ends with '\', '' for
    // none), the code page of package texts, the last package file found and the
    // packages read, by file name.
    struct TLangSettings {
        kv::AnsiString Folder;
        int CodePage = 0;
        kv::AnsiString FoundFile;
        std::unordered_map<kv::AnsiString, std::shared_ptr<const TLangPackage>> Packages;
    };

public:
    explicit TKvLangController(kv::TComponent* AOwner);

    TDesignType DesignType = dtClient;

    const kv::AnsiString& LangPackageName() const { return packageName_; }
    // A new name names the package's file (by the folder rule of DesignType).
    void SetLangPackageName(const kv::AnsiString& Value);

    // Whether FileName is a package in a language folder that exists.
    bool PackageExists() const;

    // Reads the configuration once for the guard's lifetime: package names set,
    // packages opened and messages looked up meanwhile take the folder and code page
    // it gave, and each package file is looked for and read once. For a run of
    // packages applied at once, or a form's start. A guard made while another lives
    // changes nothing.
    class [[nodiscard]] TConfigHold {
    public:
        explicit TConfigHold(TKvLangController& Controller);
        ~TConfigHold();
        TConfigHold(const TConfigHold&) = delete;
        TConfigHold& operator=(const TConfigHold&) = delete;

    private:
        TKvLangController& controller_;
        bool outer_;
    };

    // GetReader()->ReadComponent(Component).
    void ReadComponent(kv::TComponent* Component);

    // The first Msg attribute of the elements MsgName of the package, read anew on
    // every call; Default when there is no such package, element or attribute, or
    // the package does not parse. Never raises. The document parsed from a package's
    // bytes is kept for the process, and parsed again only when the bytes differ.
    static kv::AnsiString GetLangMsg(TDesignType Design, const kv::AnsiString& PackageName,
                                     const kv::AnsiString& MsgName, const kv::AnsiString& Default);
    // The same by the controller's DesignType (and its held configuration).
    kv::AnsiString LangMsg(const kv::AnsiString& PackageName, const kv::AnsiString& MsgName,
                           const kv::AnsiString& Default);

protected:
    int TextCodePage() const override;
    bool FileIsPackage() const override;
    std::shared_ptr<const TLangPackage> LoadPackage(kv::AnsiString& Reason) const override;

private:
    // The package of a file; while the configuration is held, the one read first.
    std::shared_ptr<const TLangPackage> HeldPackage(const kv::AnsiString& File,
                                                    kv::AnsiString& Reason) const;

    kv::AnsiString packageName_;
    // Set while a TConfigHold lives; the package found is remembered in it.
    mutable std::optional<TLangSettings> held_;
};

} // namespace vorx
