#pragma once
// Masked edits: input checked character by character against an edit mask.
//
// An edit mask has up to three sections separated by ';':
//   mask ; save-literals ; blank
// e.g. "!99/99/00;1;_" or "000-0000;0;*". The second section '0' keeps the
// literals out of Text (default: in), the third names the character shown for
// an empty position (default '_').
//
// Mask characters (one position each):
//   0  a digit, required        9  a digit, optional
//   #  a digit, '+' or '-', optional
//   L  a letter, required       l  a letter, optional
//   A  a letter or digit, required    a  the same, optional
//   C  any character, required  c  any character, optional
// Directives (no position):
//   !  optional positions given in Text are filled from the right (leading
//      blanks) instead of from the left
//   >  upper case from here on, <  lower case, <> no conversion
//   \  the next character is a literal
// '_' is a literal blank; every other character is a literal (shown, skipped
// by the caret, never typed).
//
// EditText is what the control shows: every position, literals included, with
// the blank character where nothing was typed. Text is the value: empty
// positions as spaces, the literals only when the mask saves them.
//
//     auto* ed = NewComponent<TMaskEdit>(*form);
//     ed->SetEditMask("!99/99/00;1;_");
//     ed->SetText("12/31/99");      // EditText() == "12/31/99"
//     ed->Clear();                  // EditText() == "__/__/__", Text() == "  /  /  "
#include "platform/vcl/StdCtrls.h"

#include <string_view>
#include <vector>

namespace kv {

// A parsed edit mask.
class TEditMaskFormat {
public:
    TEditMaskFormat() = default;
    explicit TEditMaskFormat(std::string_view EditMask);

    // Whether there is any position (an empty mask edits freely).
    bool IsMasked() const { return !positions_.empty(); }
    // Number of positions = the length of EditText.
    int Length() const { return static_cast<int>(positions_.size()); }
    bool SaveLiterals() const { return saveLiterals_; }
    char Blank() const { return blank_; }

    // Whether position Pos is a literal.
    bool IsLiteral(int Pos) const;
    // The first editable position at or after Pos (before Pos with Backward);
    // -1 when none.
    int EditablePos(int Pos, bool Backward = false) const;
    // Whether Char may stand at position Pos, and the character it becomes
    // (upper or lower case by the directives).
    bool Accept(int Pos, char Char, char& Result) const;
    // Every position empty, literals in place.
    AnsiString EmptyEditText() const;
    // EditText for a value (literals in it when the mask saves them); characters
    // that do not fit a position leave it empty.
    AnsiString FormatText(std::string_view Value) const;
    // The same without literals: the characters fill the positions in order
    // (from the right when the mask has '!').
    AnsiString FormatData(std::string_view Data) const;
    // EditText normalised: literals in place, each other position taken from
    // Value when it fits, else empty.
    AnsiString Normalize(std::string_view Value) const;
    // Whether Value has the mask's shape: every position, the literals in place
    // and each other character one its position takes (or blank).
    bool Fits(std::string_view Value) const;
    // The position of the first literal Char at or after Pos; -1 when none.
    int LiteralPos(int Pos, char Char) const;
    // Value placed part by part between the literals it holds ("13.5%" in
    // "###.##%" gives " 13.5 %"): a run of optional digits to the right, unless
    // it follows a decimal point, every other run to the left.
    AnsiString AlignByLiterals(std::string_view Value) const;
    // The value of an EditText: empty positions as spaces, literals when saved.
    AnsiString TextOf(std::string_view EditText) const;
    // The characters of the editable positions (empty ones as spaces).
    AnsiString DataOf(std::string_view EditText) const;
    // The first required position that is empty (or holds a blank where only
    // 'C' allows one); -1 when the text is complete.
    int FirstMissing(std::string_view EditText) const;

private:
    enum class Case { None, Upper, Lower };
    struct Position {
        char kind = 0; // the mask character, or 0 for a literal
        char literal = 0;
        Case charCase = Case::None;
    };
    std::vector<Position> positions_;
    bool saveLiterals_ = true;
    bool reverse_ = false;
    char blank_ = '_';
};

// Value (without literals when the mask does not save them) formatted by
// EditMask: the literals in place, empty positions as spaces.
//     FormatMaskText("!(999)000-0000;0;_", "8005551212") == "(800)555-1212"
AnsiString FormatMaskText(std::string_view EditMask, std::string_view Value);

// An edit with an edit mask. Without a mask it is a plain edit.
//
// Typing overwrites the position at the caret (skipping literals) when the mask
// accepts the character there; a character the position refuses that is a
// literal further on moves the caret past that literal ("13." in "###.##%"
// goes on after the point); anything else is refused. Backspace and Delete
// empty positions (the selection, or one position) without moving the rest.
// Leaving the control after an edit that left a required position empty raises
// EInvalidOperation "Invalid input value" and keeps the focus (ValidateEdit).
class TCustomMaskEdit : public TCustomEdit {
    KV_CLASS(TCustomMaskEdit, TCustomEdit)
public:
    explicit TCustomMaskEdit(TComponent* AOwner);

    const AnsiString& EditMask() const { return editMask_; }
    // Keeps the characters of the present value in the new mask; MaxLength
    // becomes the mask's length (0 without mask).
    void SetEditMask(const AnsiString& Value);
    bool IsMasked() const { return format_.IsMasked(); }
    const TEditMaskFormat& MaskFormat() const { return format_; }

    // The value (see above); without a mask the text itself.
    AnsiString Text() const;
    // Takes Value as the value (with literals when the mask saves them).
    void SetText(const AnsiString& Value) override;
    // The text as shown. A value without the mask's shape (a field's display
    // text such as "13.00%" under "###.##%") is shown as it is, and Text gives
    // it back so; typing into it first puts it into the mask.
    const AnsiString& EditText() const { return TCustomEdit::Text(); }
    void SetEditText(const AnsiString& Value);

    // EInvalidOperation "Invalid input value" (the caret at the first empty
    // required position) when the text was edited and is incomplete.
    virtual void ValidateEdit();

protected:
    void DefaultKeyPress(char Key) override;
    void DefaultKeyDown(Word Key, TShiftState Shift) override;
    void DoExit() override;

private:
    // Empties the positions of [From, To) (literals stay).
    AnsiString Blanked(int From, int To) const;
    // EditText in the mask's shape.
    AnsiString ShapedText() const;
    void TypeMasked(char Key);

    AnsiString editMask_;
    TEditMaskFormat format_;
};

class TMaskEdit : public TCustomMaskEdit {
    KV_CLASS(TMaskEdit, TCustomMaskEdit)
public:
    using TCustomMaskEdit::TCustomMaskEdit;
};

} // namespace kv
