/*
 * Parses an edit mask into one record per shown position and converts between the shown text
 * (EditText) and the value (Text), then drives a masked edit's typing, deleting and exit check
 * through that parsed form. TEditMaskFormat is only read after its constructor runs.
 * TCustomMaskEdit keeps the mask string and its parsed format in step, and rebuilds both in
 * SetEditMask. Key handlers go through Blanked and TypeMasked to UserSetText with text built on
 * EmptyEditText. That text keeps one character per position, so indexes below Length() are valid
 * in it.
 */
#include "platform/vcl/Mask.h"

#include <algorithm>

namespace kv {

KV_IMPLEMENT_CLASS(TCustomMaskEdit);
// Text is published through lambdas so that the masked Text and SetText of this class are used,
// not the base edit's members of the same name.
KV_IMPLEMENT_CLASS(TMaskEdit, [](auto& c) {
    c.Property("EditMask", &TMaskEdit::EditMask, &TMaskEdit::SetEditMask);
    c.Property(
        "Text", [](TMaskEdit& o) { return o.Text(); },
        [](TMaskEdit& o, const AnsiString& v) { o.SetText(v); });
    c.Property("AutoSelect", &TMaskEdit::AutoSelect, &TMaskEdit::SetAutoSelect);
    c.Property("AutoSize", &TMaskEdit::AutoSize, &TMaskEdit::SetAutoSize);
    c.Property("BorderStyle", &TMaskEdit::BorderStyle, &TMaskEdit::SetBorderStyle);
    c.Property("CharCase", &TMaskEdit::CharCase, &TMaskEdit::SetCharCase);
    c.Property("MaxLength", &TMaskEdit::MaxLength, &TMaskEdit::SetMaxLength);
    c.Property("PasswordChar", &TMaskEdit::PasswordChar, &TMaskEdit::SetPasswordChar);
    c.Property("ReadOnly", &TMaskEdit::ReadOnly, &TMaskEdit::SetReadOnly);
    c.Property("OnChange", &TMaskEdit::OnChange);
    detail::PublishLook(c, true);
});

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Only these kinds make FirstMissing report an empty position. '9', '#', 'l', 'a' and 'c' may stay
// empty.
bool IsRequired(char kind) {
    return kind == '0' || kind == 'L' || kind == 'A' || kind == 'C';
}

} // namespace

// ---- TEditMaskFormat ----------------------------------------------------------------

TEditMaskFormat::TEditMaskFormat(std::string_view EditMask) {
    // The case directive applies to every later mask character until another '>', '<' or "<>"
    // changes it. Literals ignore it.
    Case charCase = Case::None;
    std::size_t i = 0;
    // Parsing stops at the first ';', and i is left on it so that the sections after it can be
    // read below.
    for (; i < EditMask.size(); ++i) {
        const char c = EditMask[i];
        if (c == ';')
            break;
        switch (c) {
        case '\\':
            // A trailing backslash with nothing after it adds no position.
            if (i + 1 < EditMask.size())
                positions_.push_back({0, EditMask[++i], Case::None});
            break;
        case '!':
            reverse_ = true;
            break;
        case '>':
            // "><" resets the case just as "<>" does, and both characters are consumed.
            if (i + 1 < EditMask.size() && EditMask[i + 1] == '<') {
                charCase = Case::None;
                ++i;
            } else
                charCase = Case::Upper;
            break;
        case '<':
            if (i + 1 < EditMask.size() && EditMask[i + 1] == '>') {
                charCase = Case::None;
                ++i;
            } else
                charCase = Case::Lower;
            break;
        case '0':
        case '9':
        case '#':
        case 'L':
        case 'l':
        case 'A':
        case 'a':
        case 'C':
        case 'c':
            positions_.push_back({c, 0, charCase});
            break;
        case '_':
            // '_' in the mask is a literal space, so it is not confused with the blank character.
            positions_.push_back({0, ' ', Case::None});
            break;
        default:
            positions_.push_back({0, c, Case::None});
            break;
        }
    }
    // The sections after the mask: save-literals and blank.
    if (i < EditMask.size()) {
        // For "000-0000;0;*", rest is "0;*", sep is 1 and save is "0", so literals are not saved
        // and blank_ becomes '*'. An empty second section keeps the default of saving literals.
        const std::string_view rest = EditMask.substr(i + 1);
        const std::size_t sep = rest.find(';');
        const std::string_view save = rest.substr(0, sep);
        if (!save.empty())
            saveLiterals_ = save[0] != '0';
        // Only the first character of the third section is used. If that section is missing or
        // empty, blank_ stays '_'.
        if (sep != std::string_view::npos && sep + 1 < rest.size())
            blank_ = rest[sep + 1];
    }
    // A mask of literals only edits nothing.
    if (std::none_of(positions_.begin(), positions_.end(),
                     [](const Position& p) { return p.kind != 0; }))
        positions_.clear();
}

bool TEditMaskFormat::IsLiteral(int Pos) const {
    return Pos >= 0 && Pos < Length() && positions_[static_cast<std::size_t>(Pos)].kind == 0;
}

// Out-of-range starts are clamped, so callers can pass caret-1 or caret+1 freely. Under "99/99",
// EditablePos(2) gives 3 and EditablePos(2, true) gives 1.
int TEditMaskFormat::EditablePos(int Pos, bool Backward) const {
    if (Backward) {
        for (int p = std::min(Pos, Length() - 1); p >= 0; --p)
            if (!IsLiteral(p))
                return p;
        return -1;
    }
    for (int p = std::max(Pos, 0); p < Length(); ++p)
        if (!IsLiteral(p))
            return p;
    return -1;
}

bool TEditMaskFormat::Accept(int Pos, char Char, char& Result) const {
    if (Pos < 0 || Pos >= Length())
        return false;
    const Position& p = positions_[static_cast<std::size_t>(Pos)];
    bool ok = false;
    // Literal positions have kind 0 and reach the default branch, so nothing is ever accepted
    // there.
    switch (p.kind) {
    case '0':
        ok = IsDigit(Char);
        break;
    case '9':
        // Optional kinds take a space, which callers store as blank_ or skip, leaving the position
        // empty.
        ok = IsDigit(Char) || Char == ' ';
        break;
    case '#':
        ok = IsDigit(Char) || Char == '+' || Char == '-' || Char == ' ';
        break;
    case 'L':
        ok = IsLetter(Char);
        break;
    case 'l':
        ok = IsLetter(Char) || Char == ' ';
        break;
    case 'A':
        ok = IsLetter(Char) || IsDigit(Char);
        break;
    case 'a':
        ok = IsLetter(Char) || IsDigit(Char) || Char == ' ';
        break;
    case 'C':
    case 'c':
        // 'C' and 'c' take any character from code 32 up, including space.
        ok = static_cast<unsigned char>(Char) >= 32;
        break;
    default:
        return false;
    }
    if (!ok)
        return false;
    Result = Char;
    // Case conversion covers ASCII letters only.
    if (p.charCase == Case::Upper && Char >= 'a' && Char <= 'z')
        Result = static_cast<char>(Char - 'a' + 'A');
    else if (p.charCase == Case::Lower && Char >= 'A' && Char <= 'Z')
        Result = static_cast<char>(Char - 'A' + 'a');
    return true;
}

AnsiString TEditMaskFormat::EmptyEditText() const {
    AnsiString text;
    text.reserve(positions_.size());
    for (const Position& p : positions_)
        text += p.kind == 0 ? p.literal : blank_;
    return text;
}

// Under "99/99" with blank '_', "1x/3" gives "1_/3_". The 'x' is refused, the literal comes from
// the mask, and positions past the end of the value stay blank.
AnsiString TEditMaskFormat::Normalize(std::string_view Value) const {
    AnsiString text = EmptyEditText();
    for (int i = 0; i < Length() && i < static_cast<int>(Value.size()); ++i) {
        char c = 0;
        if (!IsLiteral(i) && Value[static_cast<std::size_t>(i)] != blank_ &&
            Accept(i, Value[static_cast<std::size_t>(i)], c) && c != ' ')
            text[static_cast<std::size_t>(i)] = c;
    }
    return text;
}

bool TEditMaskFormat::Fits(std::string_view Value) const {
    if (static_cast<int>(Value.size()) != Length())
        return false;
    for (int i = 0; i < Length(); ++i) {
        const char c = Value[static_cast<std::size_t>(i)];
        const Position& p = positions_[static_cast<std::size_t>(i)];
        char accepted = 0;
        // A literal position must match exactly. An editable one may hold blank_ or a space, even
        // when it is required, so a partly filled text still fits.
        if (p.kind == 0 ? c != p.literal : c != blank_ && c != ' ' && !Accept(i, c, accepted))
            return false;
    }
    return true;
}

int TEditMaskFormat::LiteralPos(int Pos, char Char) const {
    for (int p = std::max(Pos, 0); p < Length(); ++p)
        if (IsLiteral(p) && positions_[static_cast<std::size_t>(p)].literal == Char)
            return p;
    return -1;
}

// Each run of editable positions takes the part of Value up to the next occurrence of the literal
// that ends the run. Reading then goes on just after that occurrence.
AnsiString TEditMaskFormat::AlignByLiterals(std::string_view Value) const {
    AnsiString text = EmptyEditText();
    std::size_t v = 0;
    int pos = 0;
    while (pos < Length()) {
        if (IsLiteral(pos)) {
            ++pos;
            continue;
        }
        int end = pos;
        while (end < Length() && !IsLiteral(end))
            ++end;
        // The run's part of the value: up to the literal that ends the run.
        std::string_view part = Value.substr(std::min(v, Value.size()));
        if (end < Length()) {
            // If the closing literal is not in the rest of Value, the run takes all of it and
            // nothing is left for later runs.
            const auto at = part.find(positions_[static_cast<std::size_t>(end)].literal);
            v += at == std::string_view::npos ? part.size() : at + 1;
            part = part.substr(0, at);
        } else {
            v = Value.size();
        }
        const auto empty = [this](char c) { return c == ' ' || c == blank_; };
        while (!part.empty() && empty(part.front()))
            part.remove_prefix(1);
        while (!part.empty() && empty(part.back()))
            part.remove_suffix(1);
        const int run = end - pos;
        // A part longer than its run keeps its leftmost characters.
        part = part.substr(0, static_cast<std::size_t>(run));
        const bool afterPoint = pos > 0 &&
                                positions_[static_cast<std::size_t>(pos - 1)].kind == 0 &&
                                positions_[static_cast<std::size_t>(pos - 1)].literal == '.';
        const char kind = positions_[static_cast<std::size_t>(pos)].kind;
        const bool wholeNumber = !afterPoint && (kind == '#' || kind == '9');
        // Under "###.##%", "13.5%" gives "13" to run 0..2, right-aligned from 1, and "5" to run
        // 4..5, left-aligned after the point. The result is "_13.5_%".
        const int first = wholeNumber ? end - static_cast<int>(part.size()) : pos;
        for (std::size_t k = 0; k < part.size(); ++k) {
            char c = 0;
            const int at = first + static_cast<int>(k);
            if (Accept(at, part[k], c) && c != ' ')
                text[static_cast<std::size_t>(at)] = c;
        }
        pos = end;
    }
    return text;
}

AnsiString TEditMaskFormat::FormatData(std::string_view Data) const {
    AnsiString text = EmptyEditText();
    std::vector<int> editable;
    for (int i = 0; i < Length(); ++i)
        if (!IsLiteral(i))
            editable.push_back(i);
    // Extra data characters beyond the editable positions are dropped.
    const std::size_t n = std::min(Data.size(), editable.size());
    // With '!' the characters take the last positions.
    const std::size_t first = reverse_ ? editable.size() - n : 0;
    const std::size_t from = reverse_ ? Data.size() - n : 0;
    for (std::size_t k = 0; k < n; ++k) {
        const int pos = editable[first + k];
        char c = 0;
        if (Accept(pos, Data[from + k], c) && c != ' ')
            text[static_cast<std::size_t>(pos)] = c;
    }
    return text;
}

AnsiString TEditMaskFormat::FormatText(std::string_view Value) const {
    if (!saveLiterals_)
        return FormatData(Value);
    // The value holds the literals: position by position, unless it is shorter
    // and the mask fills from the right.
    if (reverse_ && static_cast<int>(Value.size()) < Length()) {
        // Under "!99/99;1;_", "1/23" is padded to "_1/23" so that its literal lines up with the
        // mask's.
        const std::string padding(static_cast<std::size_t>(Length()) - Value.size(), blank_);
        return Normalize(padding + AnsiString(Value));
    }
    // A value that does not have the mask's shape but holds its literals goes
    // in part by part.
    if (!reverse_ && !Fits(Value) &&
        std::any_of(Value.begin(), Value.end(), [&](char c) { return LiteralPos(0, c) >= 0; }))
        return AlignByLiterals(Value);
    return Normalize(Value);
}

// A position past the end of EditText counts as blank, and every blank becomes a space. The result
// always has one character per editable position.
AnsiString TEditMaskFormat::DataOf(std::string_view EditText) const {
    AnsiString data;
    for (int i = 0; i < Length(); ++i) {
        if (IsLiteral(i))
            continue;
        const char c =
            i < static_cast<int>(EditText.size()) ? EditText[static_cast<std::size_t>(i)] : blank_;
        data += c == blank_ ? ' ' : c;
    }
    return data;
}

AnsiString TEditMaskFormat::TextOf(std::string_view EditText) const {
    if (!saveLiterals_)
        return DataOf(EditText);
    // Text that does not fit is returned unchanged. An empty EditText goes on to the loop and
    // gives the literals with spaces.
    if (!EditText.empty() && !Fits(EditText))
        return AnsiString(EditText); // shown as it is
    AnsiString text;
    for (int i = 0; i < Length(); ++i) {
        const char c =
            i < static_cast<int>(EditText.size()) ? EditText[static_cast<std::size_t>(i)] : blank_;
        // Literals are taken from the mask and not from EditText.
        text += IsLiteral(i) ? positions_[static_cast<std::size_t>(i)].literal
                             : (c == blank_ ? ' ' : c);
    }
    return text;
}

int TEditMaskFormat::FirstMissing(std::string_view EditText) const {
    for (int i = 0; i < Length(); ++i) {
        const char kind = positions_[static_cast<std::size_t>(i)].kind;
        if (!IsRequired(kind))
            continue;
        const char c =
            i < static_cast<int>(EditText.size()) ? EditText[static_cast<std::size_t>(i)] : blank_;
        // A space counts as missing in every required kind but 'C'. Under "000", "1 2" reports
        // position 1.
        if (c == blank_ || (c == ' ' && kind != 'C'))
            return i;
    }
    return -1;
}

AnsiString FormatMaskText(std::string_view EditMask, std::string_view Value) {
    const TEditMaskFormat format(EditMask);
    if (!format.IsMasked())
        return AnsiString(Value);
    AnsiString text = format.FormatText(Value);
    // FormatText always returns a text of the mask's length, so indexing it here is in range. Only
    // editable positions are turned into spaces, even where a literal equals the blank character.
    for (int i = 0; i < format.Length(); ++i)
        if (!format.IsLiteral(i) && text[static_cast<std::size_t>(i)] == format.Blank())
            text[static_cast<std::size_t>(i)] = ' ';
    return text;
}

// ---- TCustomMaskEdit ---------------------------------------------------------------

TCustomMaskEdit::TCustomMaskEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}

void TCustomMaskEdit::SetEditMask(const AnsiString& Value) {
    if (editMask_ == Value)
        return;
    // The data is read with the old format before format_ is replaced. It is then laid out under
    // the new mask, so typed characters move over in order.
    const AnsiString data = IsMasked() ? format_.DataOf(EditText()) : TCustomEdit::Text();
    editMask_ = Value;
    format_ = TEditMaskFormat(Value);
    // MaxLength follows the mask. It becomes 0 when the new mask has no positions.
    SetMaxLength(format_.Length());
    if (IsMasked())
        TCustomEdit::SetText(format_.FormatData(data));
    else
        TCustomEdit::SetText(data);
}

AnsiString TCustomMaskEdit::Text() const {
    return IsMasked() ? format_.TextOf(EditText()) : TCustomEdit::Text();
}

void TCustomMaskEdit::SetText(const AnsiString& Value) {
    TCustomEdit::SetText(IsMasked() ? format_.FormatText(Value) : Value);
}

void TCustomMaskEdit::SetEditText(const AnsiString& Value) {
    // Text that does not fit is shown unchanged only when the mask saves literals. Otherwise, and
    // for an empty value, it is normalized; an empty value becomes EmptyEditText.
    const bool asItIs =
        !IsMasked() || (!Value.empty() && !format_.Fits(Value) && format_.SaveLiterals());
    TCustomEdit::SetText(asItIs ? Value : format_.Normalize(Value));
}

void TCustomMaskEdit::ValidateEdit() {
    // Text that was not edited is never checked, so a value loaded through SetText can stay
    // incomplete.
    if (!IsMasked() || !Modified())
        return;
    const int missing = format_.FirstMissing(EditText());
    if (missing < 0)
        return;
    // The caret moves to the missing position before the throw, so the field shows where input is
    // needed.
    MoveCaret(missing, false);
    throw EInvalidOperation("Invalid input value");
}

void TCustomMaskEdit::DoExit() {
    // When ValidateEdit throws, the exception leaves DoExit before TCustomEdit::DoExit runs. Focus
    // was already set back before that.
    if (IsMasked() && Modified() && format_.FirstMissing(EditText()) >= 0) {
        // The clerk stays in the field until the value is complete.
        if (CanFocus())
            SetFocus();
        ValidateEdit();
    }
    TCustomEdit::DoExit();
}

AnsiString TCustomMaskEdit::ShapedText() const {
    // Text shown unchanged is first put into the mask's shape, so that positions can be blanked or
    // overwritten by index.
    return format_.Fits(EditText()) ? EditText() : format_.FormatText(EditText());
}

AnsiString TCustomMaskEdit::Blanked(int From, int To) const {
    // All of a text shown as it is stands for all of the mask.
    if (!format_.Fits(EditText()) && From <= 0 && To >= static_cast<int>(EditText().size()))
        To = format_.Length();
    AnsiString text = ShapedText();
    // The loop is bounded by Length() because ShapedText has exactly that many characters.
    for (int i = std::max(From, 0); i < To && i < format_.Length(); ++i)
        if (!format_.IsLiteral(i))
            text[static_cast<std::size_t>(i)] = format_.Blank();
    return text;
}

void TCustomMaskEdit::TypeMasked(char Key) {
    // The key goes to the first editable position at or after the caret, skipping literals in
    // between.
    const int start = SelStart();
    const int pos = format_.EditablePos(start);
    char c = 0;
    if (pos < 0 || !format_.Accept(pos, Key, c)) {
        // A literal typed before its place: the caret goes on after it (the
        // literal the caret just passed is taken as typed). Any other character
        // is refused and the text stays as it is.
        if (SelLength() == 0 && format_.IsLiteral(start - 1) &&
            format_.LiteralPos(start - 1, Key) == start - 1)
            return;
        const int literal = format_.LiteralPos(start, Key);
        if (literal < 0)
            return;
        // The selection is emptied first. The text is then realigned so that the typed literal
        // closes the run before it.
        const AnsiString text = format_.AlignByLiterals(Blanked(start, start + SelLength()));
        if (text == EditText())
            MoveCaret(literal + 1, false);
        else
            UserSetText(text, literal + 1);
        return;
    }
    AnsiString text = Blanked(start, start + SelLength());
    // An accepted space is stored as blank_, so the position still counts as empty for
    // FirstMissing and DataOf.
    text[static_cast<std::size_t>(pos)] = c == ' ' ? format_.Blank() : c;
    const int next = format_.EditablePos(pos + 1);
    // The caret moves to the next editable position, or to the end when none is left.
    UserSetText(text, next < 0 ? format_.Length() : next);
}

void TCustomMaskEdit::DefaultKeyPress(char Key) {
    if (!IsMasked()) {
        TCustomEdit::DefaultKeyPress(Key);
        return;
    }
    if (ReadOnly())
        return;
    const auto code = static_cast<unsigned char>(Key);
    // Code 8 is Backspace. It empties positions in place and never shifts later characters.
    if (code == 8) {
        if (SelLength() > 0) {
            UserSetText(Blanked(SelStart(), SelStart() + SelLength()), SelStart());
            return;
        }
        // Without a selection, the nearest editable position before the caret is emptied and the
        // caret goes there, skipping literals. At the start of the text nothing happens.
        const int pos = format_.EditablePos(Caret() - 1, true);
        if (pos >= 0)
            UserSetText(Blanked(pos, pos + 1), pos);
        return;
    }
    // Control characters other than Backspace are ignored under a mask.
    if (code >= 32)
        TypeMasked(Key);
}

void TCustomMaskEdit::DefaultKeyDown(Word Key, TShiftState Shift) {
    if (!IsMasked() || Key != VK_DELETE) {
        TCustomEdit::DefaultKeyDown(Key, Shift);
        return;
    }
    if (ReadOnly())
        return;
    const int start = SelStart();
    // Delete empties the selection, or the single position at the caret, and the caret stays put.
    // On a literal position nothing changes.
    const int end = SelLength() > 0 ? start + SelLength() : start + 1;
    UserSetText(Blanked(start, end), start);
}

} // namespace kv
