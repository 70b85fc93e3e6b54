/*
 * Finds the language folder a configuration names, reads and parses package files into documents
 * kept per file name for the process, and applies a package to component trees. A controller opens
 * a package file and makes a TLangReader from its document. The reader walks owned components,
 * matching each by name to an element. A TComponentRead passes that element's attributes one by
 * one to ApplyLangSetting, which walks the attribute's property path and sets the value where it
 * ends. TKvLangController names its file from a class name and, while a TConfigHold lives, keeps
 * the folder, code page and packages read in held_, so each is read once.
 */
#include "services/LangController.h"

#include "platform/classes/TypInfo.h"
#include "platform/rtl/Paths.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "services/CalveroINI.h"

#include <mutex>

using namespace kv;

namespace vorx {

KV_IMPLEMENT_CLASS(TLanguageController, [](auto& c) {
    c.Property("FileName", &TLanguageController::FileName, &TLanguageController::SetFileName);
    c.Property("Active", &TLanguageController::Active, &TLanguageController::SetActive);
    c.Property("ExcludeControls", &TLanguageController::ExcludeControls,
               &TLanguageController::SetExcludeControls);
    c.Property("BeforeLoadComponent", &TLanguageController::BeforeLoadComponent);
    c.Property("AfterLoadComponent", &TLanguageController::AfterLoadComponent);
    c.Property("BeforeOpen", &TLanguageController::BeforeOpen);
    c.Property("AfterOpen", &TLanguageController::AfterOpen);
    c.Property("BeforeClose", &TLanguageController::BeforeClose);
    c.Property("AfterClose", &TLanguageController::AfterClose);
});

KV_IMPLEMENT_CLASS(TKvLangController, [](auto& c) {
    c.Property("DesignType", &TKvLangController::DesignType);
    c.Property("LangPackageName", &TKvLangController::LangPackageName,
               &TKvLangController::SetLangPackageName);
});

namespace {

// The largest line or item number a package may name: a damaged package cannot
// make a string list grow without bound.
constexpr int MaxLangIndex = 65535;

// The base path and user-interface code page of a configuration.
struct TLangConfig {
    AnsiString BasePath;
    AnsiString UICodePage;
};

// dtServer reads the server configuration and every other design type reads the client one, with a
// fresh configuration object on each call.
TLangConfig ReadLangConfig(TDesignType Design) {
    if (Design == dtServer) {
        const TCalveroIniS ini;
        return {ini.ServerPath, ini.UICodePage};
    }
    const TCalveroIniC ini;
    return {ini.ClientPath, ini.UICodePage};
}

// Example: base path "C:\App\" and code page "936" give "C:\App\MultiLanguage\CHS\" when that
// directory exists, and '' otherwise. An unknown code page gives '' before the disk is touched.
AnsiString FolderOf(const TLangConfig& Config) {
    const AnsiString name = LanguageFolderName(Config.UICodePage);
    // Without a base path the folder would lie in the working directory.
    if (name.empty() || Config.BasePath.empty())
        return AnsiString();
    const AnsiString folder = Config.BasePath + "MultiLanguage\\" + name + "\\";
    return DirectoryExists(folder) ? folder : AnsiString();
}

// The code page package texts are turned into (0: the system's).
int TextCodePageOf(const TLangConfig& Config) {
    // StrToInt only sees one of the three code pages LanguageFolderName knows, so it never meets a
    // non-number: "950" gives 950, while "1252" gives 0.
    return LanguageFolderName(Config.UICodePage).empty() ? 0 : StrToInt(Config.UICodePage);
}

// A file in a folder; a bare name (the package without its language folder) is none.
bool IsPackageFile(const AnsiString& FileName) {
    // A bare "TfrmMain.Lng" is false even when such a file lies in the working directory, so an
    // empty language folder means no package.
    return !ExtractFilePath(FileName).empty() && FileExists(FileName);
}

// ---- Parsed packages ---------------------------------------------------------------------

} // namespace

// A package parsed from its bytes, with its messages indexed on first use.
class TLangPackage {
public:
    explicit TLangPackage(int CodePage) : document_(std::make_shared<TXmlDocument>(CodePage)) {}

    // False when the bytes do not parse; Reason() tells why.
    bool Parse(const AnsiString& Bytes) { return document_->LoadXML(Bytes); }
    const AnsiString& Reason() const { return document_->ParseErrorReason(); }
    std::shared_ptr<const TXmlDocument> Document() const { return document_; }

    // What "//Name/@Msg" selects first: the Msg attribute (without a namespace) of the
    // first element of the name (without a namespace) that has one; Default when none.
    AnsiString Message(const AnsiString& Name, const AnsiString& Default) const {
        // call_once builds the index exactly once even when a package shared through the cache is
        // asked from several threads; later calls only look up.
        std::call_once(messagesIndexed_, [this] { IndexMessages(); });
        const auto it = messages_.find(Name);
        // The message is the attribute's text, read each time from the node kept in the index.
        return it == messages_.end() ? Default : it->second.Text();
    }

private:
    // emplace keeps the first element of a name that has a Msg attribute. Elements of the name
    // without one are not entered, so a later element can still supply the message.
    void IndexMessages() const {
        for (const TXmlNode& element : document_->DocumentElement().ElementsInTree()) {
            if (!element.NamespaceURI().empty())
                continue;
            for (const TXmlNode& a : element.Attributes())
                if (a.NodeName() == "Msg" && a.NamespaceURI().empty()) {
                    messages_.emplace(element.NodeName(), a);
                    break;
                }
        }
    }

    std::shared_ptr<TXmlDocument> document_;
    mutable std::once_flag messagesIndexed_;
    mutable std::unordered_map<AnsiString, TXmlNode> messages_;
};

namespace {

// The packages parsed in the process, one per file name: a package is parsed again
// only when its bytes or the code page differ from those it was parsed from.
class TPackageCache {
public:
    // The package parsed from Bytes in CodePage; null when they do not parse, with
    // the parser's reason in Reason.
    std::shared_ptr<const TLangPackage> Parse(const AnsiString& FileName, int CodePage,
                                              AnsiString Bytes, AnsiString& Reason) {
        // The lock is held through the parse, so parses of different files also wait for each
        // other.
        const std::lock_guard lock(lock_);
        // operator[] makes an empty entry for a name seen first, which the check below treats as a
        // miss.
        TEntry& entry = entries_[FileName];
        // Reuse needs the same code page and byte-for-byte the same content, so a file changed on
        // disk is parsed again on its next read.
        if (entry.Package && entry.CodePage == CodePage && entry.Bytes == Bytes)
            return entry.Package;
        // Dropped before parsing: after a failed parse the entry holds no package, so the next
        // call parses again instead of returning the old one.
        entry.Package.reset();
        auto package = std::make_shared<TLangPackage>(CodePage);
        if (!package->Parse(Bytes)) {
            Reason = FileName + ": " + package->Reason();
            return nullptr;
        }
        // The entry is replaced only on success, keeping the bytes to compare with the next read.
        entry = {CodePage, std::move(Bytes), std::move(package)};
        return entry.Package;
    }

private:
    struct TEntry {
        int CodePage = 0;
        AnsiString Bytes;
        std::shared_ptr<const TLangPackage> Package;
    };

    std::mutex lock_;
    std::unordered_map<AnsiString, TEntry> entries_;
};

TPackageCache& Packages() {
    static TPackageCache cache;
    return cache;
}

// The package a file holds, parsed in CodePage; null when it cannot be read or
// does not parse, with the reason in Reason.
std::shared_ptr<const TLangPackage> ReadPackage(const AnsiString& FileName, int CodePage,
                                                AnsiString& Reason) {
    AnsiString bytes;
    // The file is read on every call; the cache spares only the parse.
    if (!ReadFileBytes(FileName, bytes)) {
        Reason = "Cannot read the file " + FileName;
        return nullptr;
    }
    return Packages().Parse(FileName, CodePage, std::move(bytes), Reason);
}

// The message MsgName of the package PackageName of a configuration (see GetLangMsg).
AnsiString PackageMessage(const TLangConfig& Config, const AnsiString& PackageName,
                          const AnsiString& MsgName, const AnsiString& Default) {
    const AnsiString file = FolderOf(Config) + PackageName + ".Lng";
    // A name that is no identifier is no element of a package.
    if (!IsPackageFile(file) || !IsValidIdent(MsgName))
        return Default;
    AnsiString reason;
    const auto package = ReadPackage(file, TextCodePageOf(Config), reason);
    return package ? package->Message(MsgName, Default) : Default;
}

// ---- Property paths ----------------------------------------------------------------------

// Object as a T when its class is T or below (null for null); the class chain is
// walked instead of the C++ run-time type, which costs far more.
template <class T> T* As(TObject* Object) {
    return Object && Object->ClassType()->InheritsFrom(T::StaticClass()) ? static_cast<T*>(Object)
                                                                         : nullptr;
}

// A step "Name_N": the name before the last '_' and N, a decimal 0..MaxLangIndex.
struct TIndexedStep {
    AnsiString Name;
    int Index = -1;
    bool HasUnderscore = false;
    bool Valid() const { return Index >= 0; }
};

// Examples: "Items_2" gives Name "Items" and Index 2, and "My_Items_3" splits at the last '_' into
// "My_Items" and 3. "Title" has no underscore. "Items_x", "Items_" and "Items_70000" keep Index -1
// but set HasUnderscore.
TIndexedStep ParseIndexedStep(const AnsiString& Step) {
    TIndexedStep s;
    const auto underscore = Step.rfind('_');
    if (underscore == AnsiString::npos)
        return s;
    s.HasUnderscore = true;
    s.Name = Step.substr(0, underscore);
    const AnsiString digits = Step.substr(underscore + 1);
    // At most five digits keep n within 99999, so the sum below cannot overflow int before the
    // range check.
    if (digits.empty() || digits.size() > 5)
        return s;
    int n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return s;
        n = n * 10 + (c - '0');
    }
    if (n <= MaxLangIndex)
        s.Index = n;
    return s;
}

// Every piece becomes a trimmed step, empty pieces included: " Font . Color" gives "Font" and
// "Color", an empty path gives one empty step, and "a..b" gives an empty middle step. With dot at
// npos, dot - start runs past the end and substr takes the rest.
std::vector<AnsiString> SplitPath(std::string_view Path) {
    std::vector<AnsiString> steps;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = Path.find('.', start);
        steps.push_back(Trim(Path.substr(start, dot - start)));
        if (dot == std::string_view::npos)
            return steps;
        start = dot + 1;
    }
}

// Null when the class has no published property of the name or the property is not of class kind.
// Otherwise it returns whatever object the property holds, which may itself be null.
TObject* ObjectProperty(TObject* Object, const AnsiString& Name) {
    const TPropInfo* prop = GetPropInfo(Object->ClassType(), Name);
    if (!prop || prop->Kind() != tkClass)
        return nullptr;
    return GetObjectProp(Object, prop);
}

// Where an Items_N / Columns_N step leads from Object: the item when in range,
// Object itself when not; null when there is nothing to walk on.
TObject* IndexedStep(TObject* Object, const TIndexedStep& Step) {
    // Checks run in this order. A collection takes the index whatever the step's name. A list view
    // reads Items as its items and any other name as its columns. A TListItems stays put. A tree
    // view takes only Items. Anything else, including Columns on a tree view, falls back to the
    // object property named before the '_'.
    const bool items = SameText(Step.Name, "Items");
    if (auto* collection = As<TCollection>(Object))
        return Step.Index < collection->Count() ? collection->Items(Step.Index) : Object;
    if (auto* list = As<TCustomListView>(Object)) {
        if (items)
            return Step.Index < list->Items()->Count() ? list->Items()->Item(Step.Index) : Object;
        return Step.Index < list->Columns()->Count() ? list->Column(Step.Index) : Object;
    }
    if (As<TListItems>(Object))
        return Object;
    if (auto* tree = As<TCustomTreeView>(Object); tree && items)
        return Step.Index < tree->Items()->Count() ? tree->Items()->Item(Step.Index) : Object;
    return ObjectProperty(Object, Step.Name);
}

bool SetStringsLine(TStrings* Lines, int Index, const AnsiString& Value) {
    while (Lines->Count() <= Index)
        Lines->Add(AnsiString());
    Lines->SetStrings(Index, Value);
    return true;
}

// Sets the last step's property of the object the walk ended on.
bool ApplyValue(TObject* Object, const AnsiString& Name, const AnsiString& Value) {
    if (As<TStrings>(Object))
        return false; // a string list takes a line only, by number
    // List items and tree nodes take their caption or text through their own setter. Any other
    // name on them falls through to the published property.
    if (auto* item = As<TListItem>(Object); item && SameText(Name, "Caption")) {
        item->SetCaption(Value);
        return true;
    }
    if (auto* node = As<TTreeNode>(Object); node && SameText(Name, "Text")) {
        node->SetText(Value);
        return true;
    }
    // Name is a single step here, so SetPropValueByPath looks no deeper than Object.
    return SetPropValueByPath(Object, Name, Value);
}

} // namespace

// ---- Folders -------------------------------------------------------------------------------

AnsiString LanguageFolderName(const AnsiString& CodePage) {
    if (CodePage == "936")
        return "CHS";
    if (CodePage == "950")
        return "CHT";
    if (CodePage == "437")
        return "ENG";
    return AnsiString();
}

// Reads the configuration anew on every call.
AnsiString LanguageFolder(TDesignType Design) {
    return FolderOf(ReadLangConfig(Design));
}

AnsiString LanguagePackageFile(TDesignType Design, const AnsiString& PackageName) {
    return LanguageFolder(Design) + PackageName + ".Lng";
}

// ---- Settings ------------------------------------------------------------------------------

bool ApplyLangSetting(TComponent* Component, std::string_view Path, const AnsiString& Value) {
    // A null component sets nothing.
    if (!Component)
        return false;
    const std::vector<AnsiString> steps = SplitPath(Path);
    TObject* current = Component;
    // Every step but the last moves current; the last is applied after the loop.
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        const TIndexedStep indexed = ParseIndexedStep(steps[i]);
        // Example: for "Columns.Columns_1.Title.Caption" on a grid, Columns is an object property,
        // Columns_1 is item 1 of that collection, Title is an object property of the item, and
        // Caption is set on it.
        if (!indexed.HasUnderscore) {
            current = ObjectProperty(current, steps[i]);
        } else if (indexed.Valid() &&
                   (SameText(indexed.Name, "Items") || SameText(indexed.Name, "Columns"))) {
            current = IndexedStep(current, indexed);
        } else {
            // Not a step that can be walked: the value goes to the property it names.
            return SetPropValueByPath(current, indexed.Name, Value);
        }
        // A missing property or a null object property ends the walk with nothing set.
        if (!current)
            return false;
    }
    const AnsiString& last = steps.back();
    if (steps.size() == 1) {
        const TIndexedStep line = ParseIndexedStep(last);
        if (line.HasUnderscore) {
            auto* lines = As<TStrings>(ObjectProperty(Component, line.Name));
            return lines && line.Valid() && SetStringsLine(lines, line.Index, Value);
        }
    }
    // The last step of a longer path goes whole, underscores included, to ApplyValue.
    return ApplyValue(current, last, Value);
}

// ---- Component readers ---------------------------------------------------------------------

TComponentRead::TComponentRead(TComponent* Component, TXmlNode Node)
    : component_(Component), node_(std::move(Node)) {}

TComponentRead::~TComponentRead() = default;

void TComponentRead::ReadAttribute(const Variant& Index) {
    // A text index picks the first attribute whose name matches exactly, case included.
    if (VarIsStr(Index)) {
        const AnsiString name = VarToStr(Index);
        for (const TXmlNode& a : node_.Attributes())
            if (a.NodeName() == name)
                return ApplyAttribute(a);
        return;
    }
    // Other variant kinds, and positions outside the list, read nothing.
    if (!VarIsInteger(Index))
        return;
    const std::vector<TXmlNode> attributes = node_.Attributes();
    const std::int64_t i = VarToInt64(Index);
    if (i >= 0 && i < static_cast<std::int64_t>(attributes.size()))
        ApplyAttribute(attributes[static_cast<std::size_t>(i)]);
}

void TComponentRead::ReadAll() {
    for (const TXmlNode& a : node_.Attributes())
        ApplyAttribute(a);
}

void TComponentRead::ApplyAttribute(const TXmlNode& Attribute) {
    ApplyLangSetting(component_, Attribute.NodeName(), Attribute.Text());
}

void TCustomComboBoxRead::ReadAll() {
    // The static_cast relies on CreateReader choosing this reader only for combo boxes.
    auto* box = static_cast<TCustomComboBox*>(GetComponent());
    // Example: with item 4 selected, a package that leaves three items gives -1; with five or more
    // items, item 4 stays selected.
    const int selected = box->ItemIndex();
    TComponentRead::ReadAll();
    box->SetItemIndex(selected < box->Items()->Count() ? selected : -1);
}

std::unique_ptr<TComponentRead> TReaderFactory::CreateReader(TComponent* Component,
                                                             const TXmlNode& Node) {
    // The class chain decides, so descendants of TCustomComboBox get the combo reader too.
    if (As<TCustomComboBox>(Component))
        return std::make_unique<TCustomComboBoxRead>(Component, Node);
    return std::make_unique<TComponentRead>(Component, Node);
}

// ---- The reader ----------------------------------------------------------------------------

TLangReader::TLangReader(const TXmlDocument& Document)
    : root_(Document.DocumentElement()), excludeControls_(New<TStringList>()) {
    // What "//Name" selects: elements without a namespace, the first of a name.
    for (TXmlNode& node : root_.ElementsInTree())
        if (node.NamespaceURI().empty())
            elements_.emplace(node.NodeName(), std::move(node));
}

const TXmlNode* TLangReader::ElementNamed(const AnsiString& Name) const {
    const auto it = elements_.find(Name);
    return it == elements_.end() ? nullptr : &it->second;
}

TLangReader::~TLangReader() = default;

// Both the name and each list entry are trimmed and compared without regard to case, in a scan of
// the whole list.
bool TLangReader::Excluded(const AnsiString& Name) const {
    const AnsiString name = Trim(Name);
    for (int i = 0; i < excludeControls_->Count(); ++i)
        if (SameText(Trim(excludeControls_->Strings(i)), name))
            return true;
    return false;
}

// The load events fire around each element applied, including the root element.
void TLangReader::Apply(TComponent* Component, const TXmlNode& Node) {
    DoBeforeLoad(Component, Node);
    TReaderFactory::CreateReader(Component, Node)->ReadAll();
    DoAfterLoad(Component, Node);
}

// Whether a component takes the root element's settings (a form or a data module).
// The owned components of a form come in runs of one class, so the answer for the
// last class asked is kept.
class TLangReader::TRootTaker {
public:
    bool operator()(const TComponent* Component) {
        const TClass cls = Component->ClassType();
        // The inheritance walk is paid only when the class differs from the previous component's.
        if (cls != last_) {
            last_ = cls;
            takes_ = cls->InheritsFrom(TCustomForm::StaticClass()) ||
                     cls->InheritsFrom(TDataModule::StaticClass());
        }
        return takes_;
    }

private:
    TClass last_ = nullptr;
    bool takes_ = false;
};

void TLangReader::ReadComponent(TComponent* Component) {
    TRootTaker takesRoot;
    ReadTree(Component, takesRoot);
}

void TLangReader::ReadTree(TComponent* Component, TRootTaker& TakesRoot) {
    if (!Component)
        return;
    // Every form or data module in the tree takes the root's attributes, owned ones included,
    // before its own element is applied.
    if (root_ && TakesRoot(Component))
        Apply(Component, root_);
    // Most components have no element: the name is looked up before it is checked.
    const AnsiString& name = Component->Name();
    // An unnamed component takes no element, but the components it owns are still walked.
    if (!name.empty())
        if (const TXmlNode* node = ElementNamed(name);
            node && !Excluded(name) && IsValidIdent(name))
            Apply(Component, *node);
    // Owned components are visited depth first, each before those it owns, with one TRootTaker
    // shared across the whole walk.
    for (int i = 0; i < Component->ComponentCount(); ++i)
        ReadTree(Component->Components(i), TakesRoot);
}

void TLangReader::DoBeforeLoad(TComponent* Component, const TXmlNode& Node) {
    if (Assigned(BeforeLoadComponent))
        BeforeLoadComponent(Component, Node);
}

void TLangReader::DoAfterLoad(TComponent* Component, const TXmlNode& Node) {
    if (Assigned(AfterLoadComponent))
        AfterLoadComponent(Component, Node);
}

// ---- The controller ------------------------------------------------------------------------

TLanguageController::TLanguageController(TComponent* AOwner)
    : TComponent(AOwner), excludeControls_(New<TStringList>()) {
    // Hooking OnChange lets an open reader's exclusion list follow every edit of this one.
    excludeControls_->OnChange = {this, &TLanguageController::ExcludeControlsChanged};
}

TLanguageController::~TLanguageController() = default;

void TLanguageController::SetFileName(const AnsiString& Value) {
    if (Value == fileName_)
        return;
    fileName_ = Value;
    // A new name closes the package. While the component is being read, this also sets the pending
    // activation to false.
    SetActive(false);
}

bool TLanguageController::Active() const {
    return document_ && document_->DocumentElement();
}

void TLanguageController::SetActive(bool Value) {
    // While reading or loading, the value is only remembered; Loaded opens the package when the
    // remembered value is true.
    if (ComponentState().Contains(csReading) || ComponentState().Contains(csLoading)) {
        pendingActive_ = Value;
        return;
    }
    // Asking for the current state does nothing, so no events fire.
    if (Value == Active())
        return;
    if (Value)
        Open();
    else
        Close();
}

void TLanguageController::Loaded() {
    TComponent::Loaded();
    if (pendingActive_) {
        pendingActive_ = false;
        SetActive(true);
    }
}

void TLanguageController::Open() {
    // BeforeOpen fires before any check. The old reader and document are dropped next, so a failed
    // open leaves the controller inactive and AfterOpen does not fire.
    DoBeforeOpen();
    reader_.reset();
    document_.reset();
    if (!FileIsPackage())
        throw LanguageControllerError(Format("Cannot Find File %s!", {fileName_}));
    AnsiString reason;
    const auto package = LoadPackage(reason);
    if (!package)
        throw LanguageControllerError(reason);
    document_ = package->Document();
    reader_ = std::make_unique<TLangReader>(*document_);
    // The reader gets copies. Later edits to the exclusion list reach it through
    // ExcludeControlsChanged, but the load events are copied once here, and events assigned on the
    // controller afterwards do not reach it.
    reader_->ExcludeControls()->Assign(excludeControls_.get());
    reader_->BeforeLoadComponent = BeforeLoadComponent;
    reader_->AfterLoadComponent = AfterLoadComponent;
    DoAfterOpen();
}

void TLanguageController::Close() {
    DoBeforeClose();
    reader_.reset();
    document_.reset();
    DoAfterClose();
}

void TLanguageController::SetExcludeControls(TStrings* Value) {
    if (Value)
        excludeControls_->Assign(Value);
    else
        excludeControls_->Clear();
}

void TLanguageController::ExcludeControlsChanged(TObject*) {
    if (reader_)
        reader_->ExcludeControls()->Assign(excludeControls_.get());
}

TLangReader* TLanguageController::GetReader() const {
    if (!Active())
        throw LanguageControllerError("No active LanguageController!");
    return reader_.get();
}

int TLanguageController::TextCodePage() const {
    // The base controller leaves the conversion to the system's code page; TKvLangController
    // overrides this with the configuration's code page.
    return 0;
}

bool TLanguageController::FileIsPackage() const {
    return IsPackageFile(fileName_);
}

std::shared_ptr<const TLangPackage> TLanguageController::LoadPackage(AnsiString& Reason) const {
    return ReadPackage(fileName_, TextCodePage(), Reason);
}

void TLanguageController::DoBeforeOpen() {
    CallEvent(BeforeOpen, this);
}

void TLanguageController::DoAfterOpen() {
    CallEvent(AfterOpen, this);
}

void TLanguageController::DoBeforeClose() {
    CallEvent(BeforeClose, this);
}

void TLanguageController::DoAfterClose() {
    CallEvent(AfterClose, this);
}

// ---- The form's controller -----------------------------------------------------------------

TKvLangController::TKvLangController(TComponent* AOwner) : TLanguageController(AOwner) {}

// Only a guard made when nothing is held is outer. That guard reads the configuration and fills
// held_, and only it clears held_ on destruction.
TKvLangController::TConfigHold::TConfigHold(TKvLangController& Controller)
    : controller_(Controller), outer_(!Controller.held_) {
    if (!outer_)
        return;
    const TLangConfig config = ReadLangConfig(Controller.DesignType);
    // emplace starts with no found file and no packages read.
    Controller.held_.emplace();
    Controller.held_->Folder = FolderOf(config);
    Controller.held_->CodePage = TextCodePageOf(config);
}

TKvLangController::TConfigHold::~TConfigHold() {
    // Clearing held_ drops the remembered file and the packages read, so the next hold reads the
    // configuration and files again.
    if (outer_)
        controller_.held_.reset();
}

void TKvLangController::SetLangPackageName(const AnsiString& Value) {
    if (Value == packageName_)
        return;
    packageName_ = Value;
    // Example: folder "C:\App\MultiLanguage\ENG\" and "TfrmMain" give
    // "C:\App\MultiLanguage\ENG\TfrmMain.Lng". With no folder the result is the bare
    // "TfrmMain.Lng", which FileIsPackage rejects.
    const AnsiString folder = held_ ? held_->Folder : LanguageFolder(DesignType);
    SetFileName(folder + Value + ".Lng");
}

bool TKvLangController::PackageExists() const {
    // While held, a file already found or already read counts without touching the disk. Only the
    // last file found is remembered.
    if (held_ && ((!held_->FoundFile.empty() && held_->FoundFile == FileName()) ||
                  held_->Packages.contains(FileName())))
        return true;
    const bool exists = IsPackageFile(FileName());
    if (exists && held_)
        held_->FoundFile = FileName();
    return exists;
}

bool TKvLangController::FileIsPackage() const {
    return PackageExists();
}

void TKvLangController::ReadComponent(TComponent* Component) {
    GetReader()->ReadComponent(Component);
}

int TKvLangController::TextCodePage() const {
    return held_ ? held_->CodePage : TextCodePageOf(ReadLangConfig(DesignType));
}

std::shared_ptr<const TLangPackage> TKvLangController::LoadPackage(AnsiString& Reason) const {
    return HeldPackage(FileName(), Reason);
}

std::shared_ptr<const TLangPackage> TKvLangController::HeldPackage(const AnsiString& File,
                                                                   AnsiString& Reason) const {
    // Without a hold, each open goes to the file, and the process cache spares only the parse.
    if (!held_)
        return ReadPackage(File, TextCodePage(), Reason);
    // While held, a package read once is returned without reading the file again. A failure is not
    // stored, so the next call tries again.
    if (const auto it = held_->Packages.find(File); it != held_->Packages.end())
        return it->second;
    auto package = ReadPackage(File, held_->CodePage, Reason);
    if (package)
        held_->Packages.emplace(File, package);
    return package;
}

AnsiString TKvLangController::GetLangMsg(TDesignType Design, const AnsiString& PackageName,
                                         const AnsiString& MsgName, const AnsiString& Default) {
    try {
        // Any Exception raised by the configuration read or the lookup yields Default.
        return PackageMessage(ReadLangConfig(Design), PackageName, MsgName, Default);
    } catch (const Exception&) {
        return Default;
    }
}

AnsiString TKvLangController::LangMsg(const AnsiString& PackageName, const AnsiString& MsgName,
                                      const AnsiString& Default) {
    // Without a hold, this is GetLangMsg with the controller's design type.
    if (!held_)
        return GetLangMsg(DesignType, PackageName, MsgName, Default);
    try {
        const AnsiString file = held_->Folder + PackageName + ".Lng";
        // A package already held skips the disk check, and the identifier check comes first, so a
        // bad name costs no file access.
        if (!IsValidIdent(MsgName) || (!held_->Packages.contains(file) && !IsPackageFile(file)))
            return Default;
        AnsiString reason;
        const auto package = HeldPackage(file, reason);
        return package ? package->Message(MsgName, Default) : Default;
    } catch (const Exception&) {
        return Default;
    }
}

} // namespace vorx
