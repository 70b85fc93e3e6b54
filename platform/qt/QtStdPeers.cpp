/*
 * Peers for labels, edits, memos, buttons, group boxes, combo boxes, list boxes and scroll bars.
 * Each sets its widget from the model inside a TApplying scope, so that the signals the widget
 * raises meanwhile are ignored. Genuine user changes, such as a selection, a chosen item or a
 * scroll position, are fed to the model through peer::AsMessage, and the model then reports back
 * to the peer. TTextPositions translates between byte offsets in the model's code page and the
 * UTF-16 positions of the widget's text.
 */
#include "platform/qt/QtStdPeers.h"

#include "platform/qt/QtBridge.h"
#include "platform/qt/QtKeys.h"
#include "platform/qt/QtWidgetset.h"
#include "platform/rtl/CodePage.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/DisplayCodePage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTextBlock>

#include <algorithm>

namespace kv::qt {

// ---- Text positions -------------------------------------------------------------

TTextPositions::TTextPositions(std::string_view Text, bool CollapseCrLf, int CodePage) {
    // bytes_ gets one entry per UTF-16 unit of the widget's text, holding the byte where that
    // unit's character starts. Example: if "a", a two-byte character and "b" each convert to one
    // unit, bytes_ becomes {0,1,3,4}.
    std::size_t i = 0;
    while (i < Text.size()) {
        // With CollapseCrLf a CR LF pair is one position, because the memo shows it as a single
        // '\n'.
        if (CollapseCrLf && Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') {
            bytes_.push_back(static_cast<int>(i));
            i += 2;
            continue;
        }
        // The loop takes at least one byte per step, so it always advances even when CharLengthAt
        // returns 0.
        const std::size_t n = std::max<std::size_t>(1, CharLengthAt(Text, i, CodePage));
        const auto units = qt::ToQt(Text.substr(i, n), CodePage).size();
        // A character that converts to several units gets one entry per unit, all pointing at its
        // start. A character that converts to none still gets one entry.
        for (qsizetype u = 0; u < std::max<qsizetype>(units, 1); ++u)
            bytes_.push_back(static_cast<int>(i));
        i += n;
    }
    // The closing entry maps the position just past the last unit to the text's length.
    bytes_.push_back(static_cast<int>(Text.size()));
}

// lower_bound finds the first position whose character starts at or after BytePos, so a byte
// inside a multibyte character rounds up to the next character. With {0,1,3,4}, byte 2 gives 2 and
// byte 9 clamps to 3. For duplicates it gives the first unit of a character.
int TTextPositions::ToQt(int BytePos) const {
    const auto it = std::lower_bound(bytes_.begin(), bytes_.end(), BytePos);
    return static_cast<int>(
        std::min(it - bytes_.begin(), static_cast<std::ptrdiff_t>(bytes_.size()) - 1));
}

// Clamps the position into range; the second unit of a pair maps to its character's start byte.
int TTextPositions::ToBytes(int QtPos) const {
    const int last = static_cast<int>(bytes_.size()) - 1;
    return bytes_[static_cast<std::size_t>(std::clamp(QtPos, 0, last))];
}

// Converting before scanning lets the character after '&' be a whole character, not a single byte.
// Example: "Save &As" becomes "Save <u>A</u>s", and "&&" becomes one literal ampersand. A lone '&'
// at the very end is escaped like any other character, and newlines become line breaks.
QString AccelRichText(std::string_view Caption, int CodePage) {
    const QString text = ToQt(Caption, CodePage);
    QString html;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('&') && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            if (next == QLatin1Char('&'))
                html += QStringLiteral("&amp;");
            else
                html +=
                    QStringLiteral("<u>") + QString(next).toHtmlEscaped() + QStringLiteral("</u>");
            continue;
        }
        html += c == QLatin1Char('\n') ? QStringLiteral("<br>") : QString(c).toHtmlEscaped();
    }
    return html;
}

// ---- Labels -------------------------------------------------------------------------

TQtLabelPeer::TQtLabelPeer(TControl& Control, TQtWidgetset& Widgetset)
    : TQtPeer(Control, Widgetset, new QLabel) {}

QLabel* TQtLabelPeer::Label() const {
    return static_cast<QLabel*>(Widget());
}

// After the base replay, the label's alignment, caption and colour are set from the model.
void TQtLabelPeer::Replay() {
    TQtPeer::Replay();
    Apply();
}

// Every invalidation sets all of the label again from the model before the widget repaints.
void TQtLabelPeer::Invalidate() {
    Apply();
    TQtPeer::Invalidate();
}

void TQtLabelPeer::Apply() {
    QLabel* label = Label();
    if (!label)
        return;
    const auto& model = static_cast<const TCustomLabel&>(Model());
    // Horizontal and vertical alignment combine; for example, taCenter with tlBottom gives
    // AlignHCenter | AlignBottom.
    Qt::Alignment align = Qt::AlignLeft;
    if (model.Alignment() == taCenter)
        align = Qt::AlignHCenter;
    else if (model.Alignment() == taRightJustify)
        align = Qt::AlignRight;
    if (model.Layout() == tlCenter)
        align |= Qt::AlignVCenter;
    else if (model.Layout() == tlBottom)
        align |= Qt::AlignBottom;
    else
        align |= Qt::AlignTop;
    label->setAlignment(align);
    label->setWordWrap(model.WordWrap());
    // With ShowAccelChar the caption is rich text with the accelerator underlined. Otherwise it is
    // plain text, so '&' and '<' show literally.
    if (model.ShowAccelChar()) {
        label->setTextFormat(Qt::RichText);
        label->setText(AccelRichText(model.Caption(), ControlCodePage(model)));
    } else {
        label->setTextFormat(Qt::PlainText);
        label->setText(ToQt(model.Caption(), ControlCodePage(model)));
    }
    // A transparent label fills no background, so its parent shows through.
    if (model.Transparent()) {
        label->setAutoFillBackground(false);
    } else {
        peer::ApplyColor(*label, model, QPalette::Window);
    }
}

// ---- Edits --------------------------------------------------------------------------

TQtEditPeer::TQtEditPeer(TControl& Control, TQtWidgetset& Widgetset)
    : TQtPeer(Control, Widgetset, new QLineEdit) {
    // No context menu, no dragging and no drops: none of these can change the text outside the
    // model.
    QLineEdit* line = Line();
    line->setContextMenuPolicy(Qt::NoContextMenu);
    line->setDragEnabled(false);
    line->setAcceptDrops(false);
    // Both caret moves and selection changes report to UserSelected, which ignores the ones the
    // peer causes itself.
    QObject::connect(line, &QLineEdit::selectionChanged, Guard(), [this] { UserSelected(); });
    QObject::connect(line, &QLineEdit::cursorPositionChanged, Guard(), [this] { UserSelected(); });
}

QLineEdit* TQtEditPeer::Line() const {
    return static_cast<QLineEdit*>(Widget());
}

// button() is the button that changed on a press or release. buttons() being only the left button
// covers moves while dragging, so the widget extends its selection while the model still sees the
// events.
bool TQtEditPeer::NativeMouse(const QMouseEvent& Event) const {
    // The left button places the caret and selects; pasting with the middle
    // button would edit behind the model's back.
    return Event.button() == Qt::LeftButton || Event.buttons() == Qt::LeftButton;
}

// setText moves the caret, so the model's selection is set again afterwards.
void TQtEditPeer::TextChanged() {
    if (QLineEdit* line = Line()) {
        TApplying applying(ApplyingFlag());
        line->setText(ToQt(Edit().Text(), ControlCodePage(Edit())));
    }
    SelectionChanged();
}

void TQtEditPeer::SelectionChanged() {
    QLineEdit* line = Line();
    if (!line)
        return;
    TApplying applying(ApplyingFlag());
    // The model's selection is in bytes; an empty one becomes a plain caret position.
    const TTextPositions pos(Edit().Text(), false, ControlCodePage(Edit()));
    const int start = pos.ToQt(Edit().SelStart());
    const int end = pos.ToQt(Edit().SelStart() + Edit().SelLength());
    if (end > start)
        line->setSelection(start, end - start);
    else
        line->setCursorPosition(start);
}

void TQtEditPeer::OptionsChanged() {
    QLineEdit* line = Line();
    if (!line)
        return;
    TApplying applying(ApplyingFlag());
    line->setReadOnly(Edit().ReadOnly());
    // Any nonzero PasswordChar switches the widget to password echo.
    line->setEchoMode(Edit().PasswordChar() ? QLineEdit::Password : QLineEdit::Normal);
    line->setFrame(Edit().BorderStyle() != bsNone);
}

// Reads the widget's caret or selection, converts it to bytes and feeds it only when it differs
// from the model's. A signal that reports what the model already holds therefore feeds nothing.
void TQtEditPeer::UserSelected() {
    QLineEdit* line = Line();
    if (Applying() || !line)
        return;
    const TTextPositions pos(Edit().Text(), false, ControlCodePage(Edit()));
    int start = line->cursorPosition();
    int end = start;
    // selectionStart and selectionEnd are ordered, so even a backwards selection gives a
    // non-negative length.
    if (line->hasSelectedText()) {
        start = line->selectionStart();
        end = line->selectionEnd();
    }
    const int byteStart = pos.ToBytes(start);
    const int byteEnd = pos.ToBytes(end);
    if (byteStart == Edit().SelStart() && byteEnd - byteStart == Edit().SelLength())
        return;
    peer::AsMessage([&] { FeedSelection(byteStart, byteEnd - byteStart); });
}

// ---- Memos --------------------------------------------------------------------------

TQtMemoPeer::TQtMemoPeer(TControl& Control, TQtWidgetset& Widgetset)
    : TQtPeer(Control, Widgetset, new QPlainTextEdit) {
    // The text area is the viewport, a child widget, so mouse tracking is set there too for moves
    // without a button held.
    QPlainTextEdit* text = Text();
    text->setContextMenuPolicy(Qt::NoContextMenu);
    text->setAcceptDrops(false);
    text->viewport()->setMouseTracking(true);
    QObject::connect(text, &QPlainTextEdit::cursorPositionChanged, Guard(),
                     [this] { UserSelected(); });
    QObject::connect(text, &QPlainTextEdit::selectionChanged, Guard(), [this] { UserSelected(); });
}

QPlainTextEdit* TQtMemoPeer::Text() const {
    return static_cast<QPlainTextEdit*>(Widget());
}

// Same split as the edit: left-button presses, releases and drags go on to the widget after the
// model sees them.
bool TQtMemoPeer::NativeMouse(const QMouseEvent& Event) const {
    return Event.button() == Qt::LeftButton || Event.buttons() == Qt::LeftButton;
}

// CR LF and lone CR both become '\n', the same units that TTextPositions counts with CollapseCrLf,
// so positions agree.
void TQtMemoPeer::TextChanged() {
    if (QPlainTextEdit* text = Text()) {
        TApplying applying(ApplyingFlag());
        QString shown = ToQt(Memo().Text(), ControlCodePage(Memo()));
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        text->setPlainText(shown);
    }
    SelectionChanged();
}

void TQtMemoPeer::SelectionChanged() {
    QPlainTextEdit* text = Text();
    if (!text)
        return;
    TApplying applying(ApplyingFlag());
    const TTextPositions pos(Memo().Text(), true, ControlCodePage(Memo()));
    // The anchor goes at SelStart and the cursor at its end, so the Qt selection always runs
    // forward.
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(pos.ToQt(Memo().SelStart()));
    cursor.setPosition(pos.ToQt(Memo().SelStart() + Memo().SelLength()), QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);
}

void TQtMemoPeer::OptionsChanged() {
    QPlainTextEdit* text = Text();
    if (!text)
        return;
    TApplying applying(ApplyingFlag());
    const TCustomMemo& memo = Memo();
    text->setReadOnly(memo.ReadOnly());
    // ssNone gives no horizontal bar and a vertical bar only as needed; ssBoth forces both bars
    // on.
    text->setLineWrapMode(memo.WordWrap() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    const TScrollStyle bars = memo.ScrollBars();
    text->setHorizontalScrollBarPolicy(
        bars == ssHorizontal || bars == ssBoth ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    text->setVerticalScrollBarPolicy(bars == ssVertical || bars == ssBoth ? Qt::ScrollBarAlwaysOn
                                                                          : Qt::ScrollBarAsNeeded);
    text->setFrameShape(memo.BorderStyle() == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

void TQtMemoPeer::UserSelected() {
    QPlainTextEdit* text = Text();
    if (Applying() || !text)
        return;
    // The cursor's selectionStart and selectionEnd are ordered and equal when nothing is selected,
    // so the fed length is never negative.
    const QTextCursor cursor = text->textCursor();
    const TTextPositions pos(Memo().Text(), true, ControlCodePage(Memo()));
    const int byteStart = pos.ToBytes(cursor.selectionStart());
    const int byteEnd = pos.ToBytes(cursor.selectionEnd());
    if (byteStart == Memo().SelStart() && byteEnd - byteStart == Memo().SelLength())
        return;
    peer::AsMessage([&] { FeedSelection(byteStart, byteEnd - byteStart); });
}

// ---- Buttons ------------------------------------------------------------------------

TQtButtonPeer::TQtButtonPeer(TControl& Control, TQtWidgetset& Widgetset, QAbstractButton* Button)
    : TQtPeer(Control, Widgetset, Button) {
    if (auto* radio = qobject_cast<QRadioButton*>(Button))
        radio->setAutoExclusive(false); // the model unchecks the others
    // Without auto-default a focused push button does not become the default one; the default
    // comes only from the model in OptionsChanged.
    if (auto* push = qobject_cast<QPushButton*>(Button))
        push->setAutoDefault(false);
}

QAbstractButton* TQtButtonPeer::Button() const {
    return static_cast<QAbstractButton*>(Widget());
}

void TQtButtonPeer::TextChanged() {
    if (QAbstractButton* b = Button())
        b->setText(ToQt(Model().Caption(), ControlCodePage(Model())));
}

// Every state change is applied under TApplying, so the widget's own toggled signals are not taken
// as user input.
void TQtButtonPeer::StateChanged() {
    QAbstractButton* b = Button();
    if (!b)
        return;
    TApplying applying(ApplyingFlag());
    if (auto* check = qobject_cast<QCheckBox*>(b)) {
        const auto& box = static_cast<const TCustomCheckBox&>(Model());
        // Tristate is on when the model allows grayed or already is grayed, so that a partial
        // state can be shown.
        check->setTristate(box.AllowGrayed() || box.State() == cbGrayed);
        check->setCheckState(box.State() == cbChecked  ? Qt::Checked
                             : box.State() == cbGrayed ? Qt::PartiallyChecked
                                                       : Qt::Unchecked);
    } else if (b->isCheckable() || qobject_cast<QRadioButton*>(b)) {
        b->setChecked(static_cast<const TButtonControl&>(Model()).Checked());
    }
}

void TQtButtonPeer::OptionsChanged() {
    QAbstractButton* b = Button();
    if (!b)
        return;
    // A push button takes only Default from the options.
    if (auto* push = qobject_cast<QPushButton*>(b)) {
        if (const auto* button = dynamic_cast<const TButton*>(&Model()))
            push->setDefault(button->Default());
        return;
    }
    // A caption left of the box; a control that only shows as a check box or
    // radio button publishes its Alignment.
    TAlignment alignment = taRightJustify;
    if (const auto* check = dynamic_cast<const TCustomCheckBox*>(&Model()))
        alignment = check->Alignment();
    else if (const auto* radio = dynamic_cast<const TRadioButton*>(&Model()))
        alignment = radio->Alignment();
    else if (IsPublishedProp(&Model(), "Alignment"))
        alignment = static_cast<TAlignment>(GetOrdProp(&Model(), "Alignment"));
    // taLeftJustify puts the caption left of the box by reversing the widget's layout direction;
    // any other value keeps the box on the left.
    b->setLayoutDirection(alignment == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
    StateChanged();
}

bool TQtButtonPeer::MouseEvent(QWidget* Receiver, QMouseEvent& Event) {
    // While the model gets the left-button events, the widget shows the pressed look by hand; a
    // disabled control shows none.
    if (Event.button() == Qt::LeftButton && Model().Enabled()) {
        if (QAbstractButton* b = Button()) {
            if (Event.type() == QEvent::MouseButtonPress ||
                Event.type() == QEvent::MouseButtonDblClick)
                b->setDown(true);
            else if (Event.type() == QEvent::MouseButtonRelease)
                b->setDown(false);
        }
    }
    return TQtPeer::MouseEvent(Receiver, Event);
}

// ---- Group boxes --------------------------------------------------------------------

TQtGroupBoxPeer::TQtGroupBoxPeer(TControl& Control, TQtWidgetset& Widgetset)
    : TQtPeer(Control, Widgetset, new QGroupBox) {}

QGroupBox* TQtGroupBoxPeer::Box() const {
    return static_cast<QGroupBox*>(Widget());
}

void TQtGroupBoxPeer::TextChanged() {
    if (QGroupBox* box = Box())
        box->setTitle(ToQt(Model().Caption(), ControlCodePage(Model())));
}

// ---- Combo boxes --------------------------------------------------------------------

void TQtComboWidget::showPopup() {
    // shown_ changes before the base call and the callback runs after it, so the peer reads the
    // new PopupShown state.
    shown_ = true;
    QComboBox::showPopup();
    if (PopupChanged)
        PopupChanged(true);
}

void TQtComboWidget::hidePopup() {
    // Closing notifies the peer with false, and the peer's PopupChanged then closes the model's
    // list too if it is still dropped.
    shown_ = false;
    QComboBox::hidePopup();
    if (PopupChanged)
        PopupChanged(false);
}

// An owner-drawn, non-editable box paints the frame and arrow without its text or icon.
// ItemPainter then draws the model's item into the edit field's rectangle.
void TQtComboWidget::paintEvent(QPaintEvent* Event) {
    if (!ItemPainter || isEditable()) {
        QComboBox::paintEvent(Event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    ItemPainter(painter, style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                 QStyle::SC_ComboBoxEditField, this));
}

namespace {

// The items of an owner-drawn box's list: each drawn by a callback with the
// item's row, its rectangle and whether it is the chosen one; each as high as
// a second callback says.
class TDrawnItemDelegate : public QStyledItemDelegate {
public:
    using TPaint = std::function<void(QPainter&, const QRect&, int, bool)>;
    using THeight = std::function<int(int)>;
    // The paint callback takes the painter, the item's rectangle, its row and whether it is
    // selected; the height callback takes the row.
    TDrawnItemDelegate(TPaint Paint, THeight Height, QObject* Parent)
        : QStyledItemDelegate(Parent), paint_(std::move(Paint)), height_(std::move(Height)) {}

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        // Without a paint callback, for example after Detach, the default painting is used.
        if (!paint_) {
            QStyledItemDelegate::paint(Painter, Option, Index);
            return;
        }
        paint_(*Painter, Option.rect, Index.row(), Option.state.testFlag(QStyle::State_Selected));
    }
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        // Only the height follows the model; the width stays Qt's hint.
        if (height_)
            size.setHeight(height_(Index.row()));
        return size;
    }
    // The peer ends before the widget that owns the delegate.
    void Detach() {
        // The widget owns the delegate and may outlive the peer, so the callbacks that capture the
        // peer are cleared.
        paint_ = nullptr;
        height_ = nullptr;
    }

private:
    TPaint paint_;
    THeight height_;
};

// What the model draws for an item in a box of Box's size, shown at Box.
void ReplayItem(QPainter& Painter, const QRect& Box, TCustomComboBox& Model, int Index,
                TOwnerDrawState State) {
    // The model paints the item at the origin in a box of Box's size; the recorded operations are
    // then replayed shifted to Box and clipped to it. Example: a Box at (4,20) of 100x16 has the
    // model paint into (0,0,100,16), shifted by (4,20).
    const TCanvasRecorder recorder(*Model.Canvas());
    Model.PaintItem(Index, Rect(0, 0, Box.width(), Box.height()), State);
    Painter.save();
    Painter.translate(Box.topLeft());
    Painter.setClipRect(QRect(QPoint(0, 0), Box.size()));
    ReplayCanvas(Painter, recorder.Ops());
    Painter.restore();
}

} // namespace

TQtComboBoxPeer::TQtComboBoxPeer(TControl& Control, TQtWidgetset& Widgetset)
    : TQtPeer(Control, Widgetset, new TQtComboWidget) {
    TQtComboWidget* combo = Combo();
    combo->setContextMenuPolicy(Qt::NoContextMenu);
    // activated fires for a user's choice, not for setCurrentIndex, so choices made by the peer
    // are not fed back.
    combo->PopupChanged = [this](bool shown) { PopupChanged(shown); };
    QObject::connect(combo, &QComboBox::activated, Guard(),
                     [this](int index) { UserChose(index); });
    // The widget's own delegate is kept so that ApplyItemDrawing can switch back to it. The drawn
    // delegate is parented to the combo, which owns it.
    textDelegate_ = combo->itemDelegate();
    drawnDelegate_ = new TDrawnItemDelegate(
        [this](QPainter& p, const QRect& box, int row, bool chosen) {
            TOwnerDrawState state;
            // The chosen row is drawn as selected and focused.
            if (chosen)
                state = state + TOwnerDrawState{odSelected, odFocused};
            ReplayItem(p, box, Model_(), row, state);
        },
        [this](int row) { return Model_().ItemHeightOf(row); }, combo);
}

// The hooks are cleared only when the widget still exists; after DropWidget it is gone and Combo()
// is null.
TQtComboBoxPeer::~TQtComboBoxPeer() {
    if (TQtComboWidget* combo = Combo()) {
        combo->PopupChanged = nullptr;
        combo->ItemPainter = nullptr;
        static_cast<TDrawnItemDelegate*>(drawnDelegate_)->Detach();
    }
}

void TQtComboBoxPeer::ApplyItemDrawing() {
    TQtComboWidget* combo = Combo();
    const bool drawn = Model_().OwnerDraw();
    QAbstractItemDelegate* delegate = drawn ? drawnDelegate_ : textDelegate_;
    // The delegate is replaced only when it differs from the current one.
    if (combo->itemDelegate() != delegate)
        combo->setItemDelegate(delegate);
    if (drawn && !combo->ItemPainter)
        combo->ItemPainter = [this](QPainter& p, const QRect& box) { PaintShownItem(p, box); };
    else if (!drawn)
        combo->ItemPainter = nullptr;
    combo->update();
}

// The shown item is drawn in its edit-field state; it is selected and focused only while the
// control has the focus and its list is closed.
void TQtComboBoxPeer::PaintShownItem(QPainter& Painter, const QRect& Box) {
    TCustomComboBox& model = Model_();
    TOwnerDrawState state{odComboBoxEdit};
    if (model.Focused() && !model.DroppedDown())
        state = state + TOwnerDrawState{odSelected, odFocused};
    if (!model.Enabled())
        state.Include(odDisabled);
    ReplayItem(Painter, Box, model, model.ItemIndex(), state);
}

TQtComboWidget* TQtComboBoxPeer::Combo() const {
    return static_cast<TQtComboWidget*>(Widget());
}

void TQtComboBoxPeer::OptionsChanged() {
    TQtComboWidget* combo = Combo();
    if (!combo)
        return;
    TApplying applying(ApplyingFlag());
    const TComboBoxStyle style = Model_().Style();
    // csDropDown and csSimple take typed text; every other style is a plain list.
    const bool editable = style == csDropDown || style == csSimple;
    if (combo->isEditable() != editable) {
        combo->setEditable(editable);
        // A fresh line edit gets no context menu and takes no focus, like the combo itself.
        if (QLineEdit* line = combo->lineEdit()) {
            line->setContextMenuPolicy(Qt::NoContextMenu);
            line->setFocusPolicy(Qt::NoFocus);
        }
    }
    // At least one row stays visible, even when DropDownCount is zero or negative.
    combo->setMaxVisibleItems(std::max(1, Model_().DropDownCount()));
    ApplyItemDrawing();
    TextChanged();
}

void TQtComboBoxPeer::ItemsChanged() {
    TQtComboWidget* combo = Combo();
    if (!combo)
        return;
    {
        TApplying applying(ApplyingFlag());
        // The list is rebuilt as a whole from the model's items, then the model's index is set
        // again.
        combo->clear();
        const TCustomComboBox& model = Model_();
        for (int i = 0; i < model.Items()->Count(); ++i)
            combo->addItem(ToQt(model.ItemText(i), ControlCodePage(model)));
    }
    SelectionChanged();
}

void TQtComboBoxPeer::SelectionChanged() {
    TQtComboWidget* combo = Combo();
    if (!combo)
        return;
    {
        TApplying applying(ApplyingFlag());
        // An ItemIndex of -1 leaves no current item.
        combo->setCurrentIndex(Model_().ItemIndex());
    }
    // Changing the current index can change an editable box's text, so the model's text and
    // selection are set again after it.
    TextChanged();
}

void TQtComboBoxPeer::TextChanged() {
    TQtComboWidget* combo = Combo();
    // A non-editable box shows the chosen item's text, so nothing is set.
    if (!combo || !combo->isEditable())
        return;
    TApplying applying(ApplyingFlag());
    QLineEdit* line = combo->lineEdit();
    line->setText(ToQt(Model_().Text(), ControlCodePage(Model_())));
    const TTextPositions pos(Model_().Text(), false, ControlCodePage(Model_()));
    const int start = pos.ToQt(Model_().SelStart());
    const int end = pos.ToQt(Model_().SelStart() + Model_().SelLength());
    if (end > start)
        line->setSelection(start, end - start);
    else
        line->setCursorPosition(start);
}

void TQtComboBoxPeer::DroppedDownChanged() {
    TQtComboWidget* combo = Combo();
    if (!combo)
        return;
    TApplying applying(ApplyingFlag());
    const bool dropped = Model_().DroppedDown();
    // The list opens only when the widget is visible and not already open, and closes only when
    // open.
    if (dropped && !combo->PopupShown() && combo->isVisible())
        combo->showPopup();
    else if (!dropped && combo->PopupShown())
        combo->hidePopup();
}

void TQtComboBoxPeer::UserChose(int Index) {
    if (Applying())
        return;
    // A user's choice reaches the model as a click on that item.
    peer::AsMessage([&] { FeedItemClick(Index); });
}

void TQtComboBoxPeer::PopupChanged(bool Shown) {
    // The list closed by itself (a click elsewhere, Esc in the list).
    if (Applying() || Shown || !Model_().DroppedDown())
        return;
    TCustomComboBox* combo = &Model_();
    peer::AsMessage([combo] { combo->SetDroppedDown(false); });
}

// ---- List boxes ---------------------------------------------------------------------

void TQtListWidget::paintEvent(QPaintEvent* Event) {
    {
        // The painter is scoped so that it ends before the base paint opens its own painter on the
        // same viewport. A painter that returns true has drawn the items itself.
        QPainter painter(viewport());
        if (painter_ && painter_(painter))
            return;
    }
    QListWidget::paintEvent(Event);
}

TQtListBoxPeer::TQtListBoxPeer(TControl& Control, TQtWidgetset& Widgetset)
    : TQtPeer(Control, Widgetset, new TQtListWidget), mirror_(Control) {
    TQtListWidget* list = List();
    list->SetItemPainter([this](QPainter& p) { return PaintItems(p); });
    list->setContextMenuPolicy(Qt::NoContextMenu);
    // Per-item scrolling makes the scroll bar's value the index of the top item, the same value as
    // the model's TopIndex.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    list->viewport()->setMouseTracking(true);
    QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, Guard(),
                     [this](int value) { UserScrolled(value); });
}

TQtListWidget* TQtListBoxPeer::List() const {
    return static_cast<TQtListWidget*>(Widget());
}

// Every style other than lbStandard is drawn by the model.
bool TQtListBoxPeer::OwnerDrawn() const {
    return ListBox().Style() != lbStandard;
}

// The model's drawing of the items shown (from its top index, as the widget
// scrolls), in place of the widget's own.
bool TQtListBoxPeer::PaintItems(QPainter& Painter) {
    if (!OwnerDrawn())
        return false;
    mirror_.Paint(Painter);
    return true;
}

// Each pump turn repaints the viewport of an owner-drawn list whose mirror reports a drawing.
void TQtListBoxPeer::Refresh() {
    if (QListWidget* list = List(); list && OwnerDrawn() && mirror_.Drawn())
        list->viewport()->update();
}

void TQtListBoxPeer::OptionsChanged() {
    QListWidget* list = List();
    if (!list)
        return;
    TApplying applying(ApplyingFlag());
    // MultiSelect gives multi-selection; otherwise one item at a time.
    list->setSelectionMode(ListBox().MultiSelect() ? QAbstractItemView::MultiSelection
                                                   : QAbstractItemView::SingleSelection);
    list->setFrameShape(ListBox().BorderStyle() == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
    list->viewport()->update(); // the style may have changed
}

void TQtListBoxPeer::ItemsChanged() {
    QListWidget* list = List();
    if (!list)
        return;
    {
        TApplying applying(ApplyingFlag());
        list->clear();
        TCustomListBox& box = ListBox();
        for (int i = 0; i < box.Count(); ++i) {
            auto* item =
                new QListWidgetItem(ToQt(box.Items()->Strings(i), ControlCodePage(box)), list);
            // Each row is as high as the model's item, so Qt's rows line up with the model's item
            // rectangles.
            item->setSizeHint(QSize(0, box.ItemHeightOf(i)));
        }
        ApplyChecks();
    }
    SelectionChanged();
}

void TQtListBoxPeer::Invalidate() {
    // Check states are read again on every invalidation.
    mirror_.Invalidated();
    {
        TApplying applying(ApplyingFlag());
        ApplyChecks();
    }
    TQtPeer::Invalidate();
    if (QListWidget* list = List())
        list->viewport()->update();
}

void TQtListBoxPeer::ApplyChecks() {
    QListWidget* list = List();
    const auto* checks = dynamic_cast<const TCheckListBox*>(&ListBox());
    if (!list || !checks)
        return;
    // Both counts bound the loop, so a list and model that differ in length touch only their
    // common rows.
    for (int i = 0; i < list->count() && i < checks->Count(); ++i) {
        QListWidgetItem* item = list->item(i);
        // Removing the user-checkable flag stops Qt from toggling a box on a click; only the model
        // changes checks.
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable); // the model checks
        const TCheckBoxState state = checks->State(i);
        item->setCheckState(state == cbChecked  ? Qt::Checked
                            : state == cbGrayed ? Qt::PartiallyChecked
                                                : Qt::Unchecked);
    }
}

void TQtListBoxPeer::SelectionChanged() {
    QListWidget* list = List();
    if (!list)
        return;
    TApplying applying(ApplyingFlag());
    const TCustomListBox& box = ListBox();
    for (int i = 0; i < list->count() && i < box.Count(); ++i)
        list->item(i)->setSelected(box.Selected(i));
    if (box.ItemIndex() >= 0 && box.ItemIndex() < list->count())
        list->setCurrentRow(box.ItemIndex(), QItemSelectionModel::NoUpdate);
    // With per-item scrolling, the model's TopIndex is the scroll bar's value directly.
    list->verticalScrollBar()->setValue(box.TopIndex());
}

void TQtListBoxPeer::UserScrolled(int Top) {
    // Only a user's scroll to a new top index reaches the model.
    if (Applying() || Top == ListBox().TopIndex())
        return;
    TCustomListBox* box = &ListBox();
    peer::AsMessage([box, Top] { box->SetTopIndex(Top); });
}

bool TQtListBoxPeer::MouseEvent(QWidget* Receiver, QMouseEvent& Event) {
    QListWidget* list = List();
    // Only left-button events on the viewport are handled here; all others take the base path.
    if (!list || Receiver != list->viewport() || Event.button() != Qt::LeftButton)
        return TQtPeer::MouseEvent(Receiver, Event);
    // An item chosen where Qt shows it: the model clicks the same item.
    const int row = list->indexAt(Event.position().toPoint()).row();
    // A click below the last item is taken and goes nowhere.
    if (row < 0)
        return true;
    const TShiftState shift = ShiftOf(Event.modifiers());
    TCustomListBox* box = &ListBox();
    // The model's item at the same row, at the pointer's x (a check list's box);
    // an owner-drawn list shows the model's client area in the viewport, so
    // the pointer keeps its place in the item there.
    const QPoint at = Event.position().toPoint();
    const bool ownerDrawn = OwnerDrawn();
    // An owner-drawn list shows the model's client area in the viewport, so viewport coordinates
    // are used as they are. A standard list maps x into the list widget's own coordinates.
    const int x = ownerDrawn ? at.x() : list->viewport()->mapTo(list, at).x();
    // Owner-drawn: the pointer's offset within the row. Standard: one pixel below the item's top.
    const int dy = ownerDrawn ? at.y() - list->visualItemRect(list->item(row)).top() : 1;
    const WPARAM keys =
        (shift.Contains(ssShift) ? MK_SHIFT : 0) | (shift.Contains(ssCtrl) ? MK_CONTROL : 0);
    if (Event.type() == QEvent::MouseButtonPress) {
        peer::AsMessage([&] {
            if (!peer::FocusOnClick(*box))
                return;
            // An empty rectangle means the row is outside the model's view, so the model first
            // takes the scroll bar's top index.
            TRect shown = box->ItemRect(row);
            if (shown.Width() <= 0 || shown.Height() <= 0) { // scrolled apart
                box->SetTopIndex(list->verticalScrollBar()->value());
                shown = box->ItemRect(row);
            }
            // The offset is clamped into the item's height. Example: an item at top 32 that is 16
            // high, with dy 20, gives y = 32 + 15 = 47.
            const int y = shown.Top + std::clamp(dy, 0, std::max(0, shown.Height() - 1));
            // The press and the release go to the model together, as one click on the item.
            box->Perform(WM_LBUTTONDOWN, keys | MK_LBUTTON, MakeLParam(x, y));
            box->Perform(WM_LBUTTONUP, keys, MakeLParam(x, y));
        });
    } else if (Event.type() == QEvent::MouseButtonDblClick) {
        peer::AsMessage([&] {
            const TRect r = box->ItemRect(row);
            // A double click hits one pixel inside the item's top-left corner, followed by a
            // release.
            box->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(r.Left + 1, r.Top + 1));
            box->Perform(WM_LBUTTONUP, 0, MakeLParam(r.Left + 1, r.Top + 1));
        });
    }
    // Every left-button event on the viewport is taken, so the widget's selection changes only
    // through SelectionChanged.
    return true;
}

// ---- Scroll bars --------------------------------------------------------------------

TQtScrollBarPeer::TQtScrollBarPeer(TControl& Control, TQtWidgetset& Widgetset)
    : TQtPeer(Control, Widgetset, new QScrollBar) {
    // Only a value the user sets becomes the model's position; values the peer sets come under
    // Applying.
    QObject::connect(Bar(), &QScrollBar::valueChanged, Guard(), [this](int value) {
        if (Applying())
            return;
        auto* bar = static_cast<TScrollBar*>(&Model());
        peer::AsMessage([bar, value] { bar->SetPosition(value); });
    });
}

QScrollBar* TQtScrollBarPeer::Bar() const {
    return static_cast<QScrollBar*>(Widget());
}

void TQtScrollBarPeer::PositionChanged() {
    QScrollBar* bar = Bar();
    if (!bar)
        return;
    TApplying applying(ApplyingFlag());
    const auto& model = static_cast<const TScrollBar&>(Model());
    bar->setOrientation(model.Kind() == sbHorizontal ? Qt::Horizontal : Qt::Vertical);
    const int page = model.PageSize();
    // With a page, the largest value is Max - PageSize + 1. Example: Min 0, Max 99 and PageSize 10
    // give a range of 0..90 and a page step of 10. Without a page the range runs to Max, and the
    // page step is LargeChange.
    bar->setRange(model.Min(), page > 0 ? model.Max() - page + 1 : model.Max());
    bar->setPageStep(page > 0 ? page : model.LargeChange());
    bar->setSingleStep(model.SmallChange());
    bar->setValue(model.Position());
}

} // namespace kv::qt
