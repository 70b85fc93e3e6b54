#include "services/LangController.h"

#include "platform/classes/TypInfo.h"
#include "platform/rtl/Paths.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "services/CalveroINI.h"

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

TLangConfig ReadLangConfig(TDesignType Design) {
    if (Design == dtServer) {
        const TCalveroIniS ini;
        return {ini.ServerPath, ini.UICodePage};
    }
    const TCalveroIniC ini;
    return {ini.ClientPath, ini.UICodePage};
}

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
    return LanguageFolderName(Config.UICodePage).empty() ? 0 : StrToInt(Config.UICodePage);
}

// A file in a folder; a bare name (the package without its language folder) is none.
bool IsPackageFile(const AnsiString& FileName) {
    return !ExtractFilePath(FileName).empty() && FileExists(FileName);
}

// An XPath selecting the first element of a name; false for a name that is no
// identifier, which no package holds.
bool ElementPath(const AnsiString& Name, AnsiString& Path) {
    if (!IsValidIdent(Name))
        return false;
    Path = "//" + Name;
    return true;
}

// The Msg attribute of the element Path selects; Default when there is none.
AnsiString MessageIn(const TXmlDocument& Document, const AnsiString& Path,
                     const AnsiString& Default) {
    const TXmlNode msg = Document.DocumentElement().SelectSingleNode(Path + "/@Msg");
    return msg ? msg.Text() : Default;
}

// ---- Property paths ----------------------------------------------------------------------

// A step "Name_N": the name before the last '_' and N, a decimal 0..MaxLangIndex.
struct TIndexedStep {
    AnsiString Name;
    int Index = -1;
    bool HasUnderscore = false;
    bool Valid() const { return Index >= 0; }
};

TIndexedStep ParseIndexedStep(const AnsiString& Step) {
    TIndexedStep s;
    const auto underscore = Step.rfind('_');
    if (underscore == AnsiString::npos)
        return s;
    s.HasUnderscore = true;
    s.Name = Step.substr(0, underscore);
    const AnsiString digits = Step.substr(underscore + 1);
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

TObject* ObjectProperty(TObject* Object, const AnsiString& Name) {
    const TPropInfo* prop = GetPropInfo(Object->ClassType(), Name);
    if (!prop || prop->Kind() != tkClass)
        return nullptr;
    return GetObjectProp(Object, prop);
}

// Where an Items_N / Columns_N step leads from Object: the item when in range,
// Object itself when not; null when there is nothing to walk on.
TObject* IndexedStep(TObject* Object, const TIndexedStep& Step) {
    const bool items = SameText(Step.Name, "Items");
    if (auto* collection = dynamic_cast<TCollection*>(Object))
        return Step.Index < collection->Count() ? collection->Items(Step.Index) : Object;
    if (auto* list = dynamic_cast<TCustomListView*>(Object)) {
        if (items)
            return Step.Index < list->Items()->Count() ? list->Items()->Item(Step.Index) : Object;
        return Step.Index < list->Columns()->Count() ? list->Column(Step.Index) : Object;
    }
    if (dynamic_cast<TListItems*>(Object))
        return Object;
    if (auto* tree = dynamic_cast<TCustomTreeView*>(Object); tree && items)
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
    if (dynamic_cast<TStrings*>(Object))
        return false; // a string list takes a line only, by number
    if (auto* item = dynamic_cast<TListItem*>(Object); item && SameText(Name, "Caption")) {
        item->SetCaption(Value);
        return true;
    }
    if (auto* node = dynamic_cast<TTreeNode*>(Object); node && SameText(Name, "Text")) {
        node->SetText(Value);
        return true;
    }
    return SetPropValueByPath(Object, Name, Value);
}

bool IsFormOrDataModule(const TComponent* Component) {
    const TClass cls = Component->ClassType();
    return cls->InheritsFrom(TCustomForm::StaticClass()) ||
           cls->InheritsFrom(TDataModule::StaticClass());
}

} // namespace

// ---- Folders -------------------------------------------------------------------------------

AnsiString LanguageFolderName(const AnsiString& CodePage) {
    Owned<TStringList> folders = New<TStringList>();
    folders->SetText("936=CHS\r\n950=CHT\r\n437=ENG");
    return folders->Values(CodePage);
}

AnsiString LanguageFolder(TDesignType Design) {
    return FolderOf(ReadLangConfig(Design));
}

AnsiString LanguagePackageFile(TDesignType Design, const AnsiString& PackageName) {
    return LanguageFolder(Design) + PackageName + ".Lng";
}

// ---- Settings ------------------------------------------------------------------------------

bool ApplyLangSetting(TComponent* Component, std::string_view Path, const AnsiString& Value) {
    if (!Component)
        return false;
    const std::vector<AnsiString> steps = SplitPath(Path);
    TObject* current = Component;
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        const TIndexedStep indexed = ParseIndexedStep(steps[i]);
        if (!indexed.HasUnderscore) {
            current = ObjectProperty(current, steps[i]);
        } else if (indexed.Valid() &&
                   (SameText(indexed.Name, "Items") || SameText(indexed.Name, "Columns"))) {
            current = IndexedStep(current, indexed);
        } else {
            // Not a step that can be walked: the value goes to the property it names.
            return SetPropValueByPath(current, indexed.Name, Value);
        }
        if (!current)
            return false;
    }
    const AnsiString& last = steps.back();
    if (steps.size() == 1) {
        const TIndexedStep line = ParseIndexedStep(last);
        if (line.HasUnderscore) {
            auto* lines = dynamic_cast<TStrings*>(ObjectProperty(Component, line.Name));
            return lines && line.Valid() && SetStringsLine(lines, line.Index, Value);
        }
    }
    return ApplyValue(current, last, Value);
}

// ---- Component readers ---------------------------------------------------------------------

TComponentRead::TComponentRead(TComponent* Component, TXmlNode Node)
    : component_(Component), node_(std::move(Node)) {}

TComponentRead::~TComponentRead() = default;

void TComponentRead::ReadAttribute(const Variant& Index) {
    if (VarIsStr(Index)) {
        const AnsiString name = VarToStr(Index);
        for (const TXmlNode& a : node_.Attributes())
            if (a.NodeName() == name)
                return ApplyAttribute(a);
        return;
    }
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
    auto* box = static_cast<TCustomComboBox*>(GetComponent());
    const int selected = box->ItemIndex();
    TComponentRead::ReadAll();
    box->SetItemIndex(selected < box->Items()->Count() ? selected : -1);
}

std::unique_ptr<TComponentRead> TReaderFactory::CreateReader(TComponent* Component,
                                                             const TXmlNode& Node) {
    if (dynamic_cast<TCustomComboBox*>(Component))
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

TXmlNode TLangReader::ElementNamed(const AnsiString& Name) const {
    const auto it = elements_.find(Name);
    return it == elements_.end() ? TXmlNode() : it->second;
}

TLangReader::~TLangReader() = default;

bool TLangReader::Excluded(const AnsiString& Name) const {
    const AnsiString name = Trim(Name);
    for (int i = 0; i < excludeControls_->Count(); ++i)
        if (SameText(Trim(excludeControls_->Strings(i)), name))
            return true;
    return false;
}

void TLangReader::Apply(TComponent* Component, const TXmlNode& Node) {
    DoBeforeLoad(Component, Node);
    TReaderFactory::CreateReader(Component, Node)->ReadAll();
    DoAfterLoad(Component, Node);
}

void TLangReader::ReadComponent(TComponent* Component) {
    if (!Component)
        return;
    if (IsFormOrDataModule(Component) && root_)
        Apply(Component, root_);
    const AnsiString& name = Component->Name();
    if (!name.empty() && !Excluded(name) && IsValidIdent(name))
        if (const TXmlNode node = ElementNamed(name))
            Apply(Component, node);
    for (int i = 0; i < Component->ComponentCount(); ++i)
        ReadComponent(Component->Components(i));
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
    excludeControls_->OnChange = {this, &TLanguageController::ExcludeControlsChanged};
}

TLanguageController::~TLanguageController() = default;

void TLanguageController::SetFileName(const AnsiString& Value) {
    if (Value == fileName_)
        return;
    fileName_ = Value;
    SetActive(false);
}

bool TLanguageController::Active() const {
    return document_ && document_->DocumentElement();
}

void TLanguageController::SetActive(bool Value) {
    if (ComponentState().Contains(csReading) || ComponentState().Contains(csLoading)) {
        pendingActive_ = Value;
        return;
    }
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
    DoBeforeOpen();
    reader_.reset();
    document_.reset();
    if (!IsPackageFile(fileName_))
        throw LanguageControllerError(Format("Cannot Find File %s!", {fileName_}));
    auto document = std::make_unique<TXmlDocument>(TextCodePage());
    if (!document->Load(fileName_))
        throw LanguageControllerError(document->ParseErrorReason());
    document_ = std::move(document);
    reader_ = std::make_unique<TLangReader>(*document_);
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
    return 0;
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

void TKvLangController::SetLangPackageName(const AnsiString& Value) {
    if (Value == packageName_)
        return;
    packageName_ = Value;
    SetFileName(LanguagePackageFile(DesignType, Value));
}

bool TKvLangController::PackageExists() const {
    return IsPackageFile(FileName());
}

void TKvLangController::ReadComponent(TComponent* Component) {
    GetReader()->ReadComponent(Component);
}

int TKvLangController::TextCodePage() const {
    return TextCodePageOf(ReadLangConfig(DesignType));
}

AnsiString TKvLangController::GetLangMsg(TDesignType Design, const AnsiString& PackageName,
                                         const AnsiString& MsgName, const AnsiString& Default) {
    try {
        const TLangConfig config = ReadLangConfig(Design);
        const AnsiString file = FolderOf(config) + PackageName + ".Lng";
        AnsiString path;
        if (!IsPackageFile(file) || !ElementPath(MsgName, path))
            return Default;
        TXmlDocument document(TextCodePageOf(config));
        if (!document.Load(file))
            return Default;
        return MessageIn(document, path, Default);
    } catch (const Exception&) {
        return Default;
    }
}

AnsiString TKvLangController::LangMsg(const AnsiString& PackageName, const AnsiString& MsgName,
                                      const AnsiString& Default) {
    try {
        const TLangConfig config = ReadLangConfig(DesignType);
        const AnsiString file = FolderOf(config) + PackageName + ".Lng";
        AnsiString path;
        AnsiString bytes;
        if (!IsPackageFile(file) || !ElementPath(MsgName, path) || !ReadFileBytes(file, bytes))
            return Default;
        TParsedPackage& package = messagePackages_[file];
        const int codePage = TextCodePageOf(config);
        if (!package.Document || package.CodePage != codePage || package.Bytes != bytes) {
            package.Document.reset();
            auto document = std::make_unique<TXmlDocument>(codePage);
            if (!document->LoadXML(bytes))
                return Default;
            package = {std::move(bytes), codePage, std::move(document)};
        }
        return MessageIn(*package.Document, path, Default);
    } catch (const Exception&) {
        return Default;
    }
}

} // namespace vorx
