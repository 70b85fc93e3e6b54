#pragma once
// Peers of the standard controls: labels, edits, memos, buttons, check boxes,
// radio buttons, group boxes, combo boxes, list boxes and scroll bars.
//
// Editing stays the model's: keys and characters go through its pipeline and
// the widget shows the text and selection it ends with. Where the user points
// (the caret placed with the mouse, an item chosen in a list) the widget's
// choice is fed back through the peer's Feed functions.
#include "platform/qt/QtCanvas.h"
#include "platform/qt/QtPeer.h"
#include "platform/vcl/StdCtrls.h"

#include <QComboBox>
#include <QListWidget>

#include <functional>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QAbstractButton;
class QGroupBox;
class QScrollBar;

namespace kv::qt {

// Positions in a model text (bytes) and in its Qt text (UTF-16 units; with
// `CollapseCrLf` a CR LF is one line break there).
class TTextPositions {
public:
    TTextPositions(std::string_view Text, bool CollapseCrLf, int CodePage);
    int ToQt(int BytePos) const;
    int ToBytes(int QtPos) const;

private:
    std::vector<int> bytes_; // bytes_[qt position] = byte position
};

// A caption with its "&x" accelerator underlined, as rich text.
QString AccelRichText(std::string_view Caption, int CodePage);

class TQtLabelPeer : public TQtPeer<TControlPeer> {
public:
    TQtLabelPeer(TControl& Control, TQtWidgetset& Widgetset);
    void Replay() override;
    void TextChanged() override { Apply(); }
    void ColorChanged() override { Apply(); }
    void Invalidate() override; // options change with a repaint

private:
    QLabel* Label() const;
    void Apply();
};

class TQtEditPeer : public TQtPeer<TCustomEditPeer> {
public:
    TQtEditPeer(TControl& Control, TQtWidgetset& Widgetset);
    void TextChanged() override;
    void SelectionChanged() override;
    void OptionsChanged() override;
    bool NativeMouse(const QMouseEvent& Event) const override;

protected:
    QPalette::ColorRole BackgroundRole() const override { return QPalette::Base; }

private:
    QLineEdit* Line() const;
    TCustomEdit& Edit() const { return static_cast<TCustomEdit&>(Model()); }
    void UserSelected();
};

class TQtMemoPeer : public TQtPeer<TCustomEditPeer> {
public:
    TQtMemoPeer(TControl& Control, TQtWidgetset& Widgetset);
    void TextChanged() override;
    void SelectionChanged() override;
    void OptionsChanged() override;
    bool NativeMouse(const QMouseEvent& Event) const override;

protected:
    QPalette::ColorRole BackgroundRole() const override { return QPalette::Base; }

private:
    QPlainTextEdit* Text() const;
    TCustomMemo& Memo() const { return static_cast<TCustomMemo&>(Model()); }
    void UserSelected();
};

// Push buttons, check boxes and radio buttons: the model clicks; the widget
// shows the press, the caption and the check state.
class TQtButtonPeer : public TQtPeer<TButtonControlPeer> {
public:
    TQtButtonPeer(TControl& Control, TQtWidgetset& Widgetset, QAbstractButton* Button);
    void TextChanged() override;
    void StateChanged() override;
    void OptionsChanged() override;
    bool MouseEvent(QWidget* Receiver, QMouseEvent& Event) override;

    template <class B> static TPeerFactory Factory(TQtWidgetset& ws) {
        return [&ws](TControl& c) -> std::unique_ptr<TControlPeer> {
            return std::make_unique<TQtButtonPeer>(c, ws, new B);
        };
    }

private:
    QAbstractButton* Button() const;
};

class TQtGroupBoxPeer : public TQtPeer<TWinControlPeer> {
public:
    TQtGroupBoxPeer(TControl& Control, TQtWidgetset& Widgetset);
    void TextChanged() override;

private:
    QGroupBox* Box() const;
};

// A combo box whose list opening and closing the peer hears of. With an item
// painter it shows, in place of the current item's text, what the painter
// draws into the edit field's rectangle (owner-drawn boxes without an edit).
class TQtComboWidget : public QComboBox {
public:
    using TItemPainter = std::function<void(QPainter&, const QRect&)>;
    std::function<void(bool)> PopupChanged;
    TItemPainter ItemPainter;
    void showPopup() override;
    void hidePopup() override;
    bool PopupShown() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    bool shown_ = false;
};

class TQtComboBoxPeer : public TQtPeer<TListControlPeer> {
public:
    TQtComboBoxPeer(TControl& Control, TQtWidgetset& Widgetset);
    ~TQtComboBoxPeer() override;
    void TextChanged() override;
    void ItemsChanged() override;
    void SelectionChanged() override;
    void OptionsChanged() override;
    void DroppedDownChanged() override;
    void FontChanged() override {
        TQtPeer::FontChanged();
        ItemsChanged();
    }

protected:
    QPalette::ColorRole BackgroundRole() const override { return QPalette::Base; }

private:
    TQtComboWidget* Combo() const;
    TCustomComboBox& Model_() const { return static_cast<TCustomComboBox&>(Model()); }
    void UserChose(int Index);
    void PopupChanged(bool Shown);
    // Owner-drawn styles show the model's drawing of their items, in the box
    // and in its list; the others the items' texts.
    void ApplyItemDrawing();
    void PaintShownItem(QPainter& Painter, const QRect& Box);
    QAbstractItemDelegate* textDelegate_ = nullptr;  // the list's own, kept by the widget
    QAbstractItemDelegate* drawnDelegate_ = nullptr; // owned by the widget
};

// A list widget whose items a callback may paint instead (owner-drawn lists).
class TQtListWidget : public QListWidget {
public:
    using TPainter = std::function<bool(QPainter&)>;
    void SetItemPainter(TPainter Painter) { painter_ = std::move(Painter); }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TPainter painter_;
};

// List boxes: the items, selection and scrolling of a list widget. An
// owner-drawn list shows what the model drew for its items instead of their
// texts; its rows stay in the list widget, so clicks, the wheel and the scroll
// bar reach the model as they do for a plain list.
class TQtListBoxPeer : public TQtPeer<TListControlPeer> {
public:
    TQtListBoxPeer(TControl& Control, TQtWidgetset& Widgetset);
    void ItemsChanged() override;
    void FontChanged() override {
        TQtPeer::FontChanged();
        ItemsChanged();
    }
    void SelectionChanged() override;
    void OptionsChanged() override;
    // Check lists announce check states with a repaint request.
    void Invalidate() override;
    // An owner-drawn list may draw an item outside painting.
    void Refresh() override;
    bool MouseEvent(QWidget* Receiver, QMouseEvent& Event) override;
    const TCanvasMirror* CanvasMirror() const override { return &mirror_; }

protected:
    QPalette::ColorRole BackgroundRole() const override { return QPalette::Base; }

private:
    TQtListWidget* List() const;
    bool OwnerDrawn() const;
    bool PaintItems(QPainter& Painter);
    TCanvasMirror mirror_;
    TCustomListBox& ListBox() const { return static_cast<TCustomListBox&>(Model()); }
    void UserScrolled(int Top);
    void ApplyChecks();
};

class TQtScrollBarPeer : public TQtPeer<TScrollBarPeer> {
public:
    TQtScrollBarPeer(TControl& Control, TQtWidgetset& Widgetset);
    void PositionChanged() override;
    bool NativeMouse(const QMouseEvent&) const override { return true; }

private:
    QScrollBar* Bar() const;
};

} // namespace kv::qt
