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

using namespace kv;

// The error of the language controller.
class LanguageControllerError : public Exception {
public:
    using Exception::Exception;
};

// A package parsed from a file's bytes (LangController.cpp).
class TLangPackage;

KV_EVENT(TLoadComponentEvent, void(TComponent* Component, const TXmlNode& Node));

// The language folder of a user-interface code page: "CHS" for 936, "CHT" for 950,
// "ENG" for 437, '' for any other.
AnsiString LanguageFolderName(const AnsiString& CodePage);
// The package folder of the configuration Design names (ends with '\'); '' when
// there is none.
AnsiString LanguageFolder(TDesignType Design);
// The package file of a class: the folder + PackageName + ".Lng", or the bare name
// with the extension when there is no folder.
AnsiString LanguagePackageFile(TDesignType Design, const AnsiString& PackageName);

// Sets one package setting on Component: walks the property path and sets Value
// where it ends. False when nothing was set.
bool ApplyLangSetting(TComponent* Component, std::string_view Path, const AnsiString& Value);

// Applies one element to one component: every attribute is a setting.
class TComponentRead {
public:
    TComponentRead(TComponent* Component, TXmlNode Node);
    virtual ~TComponentRead();
    TComponentRead(const TComponentRead&) = delete;
    TComponentRead& operator=(const TComponentRead&) = delete;

    TComponent* GetComponent() const { return component_; }
    void SetComponent(TComponent* Value) { component_ = Value; }
    const TXmlNode& GetNode() const { return node_; }
    void SetNode(const TXmlNode& Value) { node_ = Value; }

    // The attribute at an integer position, or of a text name; any other index
    // reads nothing.
    void ReadAttribute(const Variant& Index);
    // Every attribute, in document order.
    virtual void ReadAll();

protected:
    virtual void ApplyAttribute(const TXmlNode& Attribute);

private:
    TComponent* component_;
    TXmlNode node_;
};

// A combo box (the grid pack's too) keeps its selected item across a package.
class TCustomComboBoxRead : public TComponentRead {
public:
    using TComponentRead::TComponentRead;
    void ReadAll() override;
};

class TReaderFactory {
public:
    static std::unique_ptr<TComponentRead> CreateReader(TComponent* Component,
                                                        const TXmlNode& Node);
};

// Applies a loaded package to component trees.
class TLangReader {
public:
    explicit TLangReader(const TXmlDocument& Document);
    virtual ~TLangReader();
    TLangReader(const TLangReader&) = delete;
    TLangReader& operator=(const TLangReader&) = delete;

    // Names of components whose element is not applied (trimmed, without regard to case).
    TStrings* ExcludeControls() const { return excludeControls_.get(); }
    TLoadComponentEvent BeforeLoadComponent;
    TLoadComponentEvent AfterLoadComponent;

    // A form or data module takes the root element's settings; then Component takes
    // the first element named after it (unless excluded), and so on for every
    // component it owns, in order. The package's elements are indexed by name
    // when the reader is made.
    virtual void ReadComponent(TComponent* Component);

protected:
    virtual void DoBeforeLoad(TComponent* Component, const TXmlNode& Node);
    virtual void DoAfterLoad(TComponent* Component, const TXmlNode& Node);

private:
    class TRootTaker;
    void ReadTree(TComponent* Component, TRootTaker& TakesRoot);
    bool Excluded(const AnsiString& Name) const;
    void Apply(TComponent* Component, const TXmlNode& Node);
    // The first element of the name in document order (null when none).
    const TXmlNode* ElementNamed(const AnsiString& Name) const;

    TXmlNode root_;
    std::unordered_map<AnsiString, TXmlNode> elements_;
    Owned<TStringList> excludeControls_;
};

// A package file opened as a document with its reader.
class TLanguageController : public TComponent {
    KV_CLASS(TLanguageController, TComponent)
public:
    explicit TLanguageController(TComponent* AOwner);
    ~TLanguageController() override;

    const AnsiString& FileName() const { return fileName_; }
    // A new name closes the package.
    void SetFileName(const AnsiString& Value);

    // True while a package with a document element is loaded.
    bool Active() const;
    // Opens or closes the package. Opening raises LanguageControllerError when there
    // is no package file ("Cannot Find File %s!") or it does not parse (the
    // parser's reason). While the component is being read from a description the
    // value waits for Loaded.
    void SetActive(bool Value);

    TStrings* ExcludeControls() const { return excludeControls_.get(); }
    // Copies the list (null clears it); the open reader follows every change.
    void SetExcludeControls(TStrings* Value);

    // The open package's reader; LanguageControllerError "No active
    // LanguageController!" when none is open.
    TLangReader* GetReader() const;

    void Loaded() override;

    TLoadComponentEvent BeforeLoadComponent;
    TLoadComponentEvent AfterLoadComponent;
    TNotifyEvent BeforeOpen;
    TNotifyEvent AfterOpen;
    TNotifyEvent BeforeClose;
    TNotifyEvent AfterClose;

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
    virtual std::shared_ptr<const TLangPackage> LoadPackage(AnsiString& Reason) const;

private:
    void Open();
    void Close();
    void ExcludeControlsChanged(TObject* Sender);

    AnsiString fileName_;
    std::shared_ptr<const TXmlDocument> document_;
    std::unique_ptr<TLangReader> reader_;
    Owned<TStringList> excludeControls_;
    bool pendingActive_ = false;
};

// The form's controller: it moves from package to package by class name.
class TKvLangController : public TLanguageController {
    KV_CLASS(TKvLangController, TLanguageController)

    // What a held configuration gives: the language folder (ends with '\', '' for
    // none), the code page of package texts, the last package file found and the
    // packages read, by file name.
    struct TLangSettings {
        AnsiString Folder;
        int CodePage = 0;
        AnsiString FoundFile;
        std::unordered_map<AnsiString, std::shared_ptr<const TLangPackage>> Packages;
    };

public:
    explicit TKvLangController(TComponent* AOwner);

    TDesignType DesignType = dtClient;

    const AnsiString& LangPackageName() const { return packageName_; }
    // A new name names the package's file (by the folder rule of DesignType).
    void SetLangPackageName(const AnsiString& Value);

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
    void ReadComponent(TComponent* Component);

    // The first Msg attribute of the elements MsgName of the package, read anew on
    // every call; Default when there is no such package, element or attribute, or
    // the package does not parse. Never raises. The document parsed from a package's
    // bytes is kept for the process, and parsed again only when the bytes differ.
    static AnsiString GetLangMsg(TDesignType Design, const AnsiString& PackageName,
                                 const AnsiString& MsgName, const AnsiString& Default);
    // The same by the controller's DesignType (and its held configuration).
    AnsiString LangMsg(const AnsiString& PackageName, const AnsiString& MsgName,
                       const AnsiString& Default);

protected:
    int TextCodePage() const override;
    bool FileIsPackage() const override;
    std::shared_ptr<const TLangPackage> LoadPackage(AnsiString& Reason) const override;

private:
    // The package of a file; while the configuration is held, the one read first.
    std::shared_ptr<const TLangPackage> HeldPackage(const AnsiString& File,
                                                    AnsiString& Reason) const;

    AnsiString packageName_;
    // Set while a TConfigHold lives; the package found is remembered in it.
    mutable std::optional<TLangSettings> held_;
};

} // namespace vorx
