// kv-fit-probe: the host's run in windows (Qt on the offscreen platform), taking
// the host's options. Where the host would save the screenshot, the probe walks
// the shown form instead and writes into that file every text that does not fit
// its box (labels, check box captions, tabs, status panels, grid titles and
// cells), measured by Qt's font metrics, one line each ("FAIL ..."), then one
// line of counts ("checked N texts"). The form's pages are shown in turn, the
// browse page last.
#include "peers/workcenter/WorkCenterSession.h"
#include "platform/qt/QtPeer.h"
#include "platform/qt/QtWidgetset.h"
#include "platform/rtl/CodePage.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/DisplayCodePage.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Widgetset.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>

#include <fstream>
#include <iostream>
#include <sstream>

namespace {

using namespace kv;

// Whether the control and all its parents are visible.
bool Showing(const TControl* c) {
    for (; c; c = c->Parent())
        if (!c->Visible())
            return false;
    return true;
}

class FitReport {
public:
    void Check(bool fits, const std::string& what) {
        ++checked_;
        if (!fits)
            failures_ << "FAIL " << what << "\n";
    }
    void Write(const std::filesystem::path& file) const {
        std::ofstream(file) << failures_.str() << "checked " << checked_ << " texts\n";
    }

private:
    std::ostringstream failures_;
    int checked_ = 0;
};

std::string Utf8(const AnsiString& text, int codePage) {
    return qt::ToQt(text, codePage).toStdString();
}

// A label's text inside its widget, and the label clear of its siblings.
void CheckLabel(FitReport& report, TLabel& label, QLabel& widget) {
    const QFontMetrics fm(widget.font());
    QString text = widget.text();
    text.remove('&');
    const QRect box = widget.contentsRect();
    // A caption an edit owns is named after the edit.
    const auto* owner = dynamic_cast<const TControl*>(label.Owner());
    const std::string name = owner && !dynamic_cast<const TCustomForm*>(owner)
                                 ? owner->Name() + "." + label.Name()
                                 : std::string(label.Name());
    const std::string shown = text.toStdString();
    report.Check(fm.horizontalAdvance(text) <= box.width(),
                 name + " \"" + shown + "\" is " + std::to_string(fm.horizontalAdvance(text)) +
                     " wide in " + std::to_string(box.width()));
    report.Check(fm.height() <= box.height(), name + " \"" + shown + "\" is " +
                                                  std::to_string(fm.height()) + " high in " +
                                                  std::to_string(box.height()));
    if (!label.Parent())
        return;
    const TRect r = label.BoundsRect();
    report.Check(r.Left >= 0, name + " \"" + shown + "\" starts left of its parent");
    for (int i = 0; i < label.Parent()->ControlCount(); ++i) {
        const TControl* other = label.Parent()->Controls(i);
        if (other == &label || !other->Visible() || other->Align() != alNone)
            continue;
        TRect common;
        report.Check(!IntersectRect(common, r, other->BoundsRect()),
                     name + " \"" + shown + "\" overlaps " + std::string(other->Name()));
    }
}

// A check box's or radio button's caption beside its mark.
void CheckButton(FitReport& report, const TControl& control, QAbstractButton& widget) {
    if (widget.text().isEmpty())
        return;
    report.Check(widget.sizeHint().width() <= widget.width(),
                 std::string(control.Name()) + " \"" + widget.text().toStdString() + "\" needs " +
                     std::to_string(widget.sizeHint().width()) + " of " +
                     std::to_string(widget.width()));
}

// The status bar's panels show their texts (the last may run to the edge).
void CheckStatusBar(FitReport& report, TStatusBar& bar) {
    TCanvas& canvas = *bar.Canvas();
    canvas.Font()->Assign(bar.Font());
    const int codePage = ControlCodePage(bar);
    for (int i = 0; i < bar.Panels()->Count(); ++i) {
        const TStatusPanel* panel = bar.Panels()->Items(i);
        const int needed = canvas.TextWidth(panel->Text()) + 6;
        report.Check(needed <= panel->Width(),
                     std::string(bar.Name()) + ".Panels[" + std::to_string(i) + "] \"" +
                         Utf8(panel->Text(), codePage) + "\" needs " + std::to_string(needed) +
                         " of " + std::to_string(panel->Width()));
    }
}

// The captions of a page control's tabs.
void CheckTabs(FitReport& report, TPageControl& pages) {
    TCanvas& canvas = *pages.Canvas();
    canvas.Font()->Assign(pages.Font());
    for (int i = 0; i < pages.VisibleTabCount(); ++i) {
        const TTabSheet* page = pages.PageOfTab(i);
        if (!page)
            continue;
        const int needed = canvas.TextWidth(page->Caption()) + 4;
        const int width = pages.TabRect(i).Width();
        report.Check(needed <= width, std::string(pages.Name()) + " tab \"" +
                                          Utf8(page->Caption(), ControlCodePage(pages)) +
                                          "\" needs " + std::to_string(needed) + " of " +
                                          std::to_string(width));
    }
}

// The titles and the texts of the first rows of a data grid fit their columns.
void CheckGrid(FitReport& report, TCustomDBGrid& grid, const TDBGridColumns& columns) {
    TCanvas& canvas = *grid.Canvas();
    TDataSet* data = grid.DataSource() ? grid.DataSource()->DataSet() : nullptr;
    for (int i = 0; i < columns.Count(); ++i) {
        const TColumn* column = columns.Items(i);
        if (!column->Visible())
            continue;
        const std::string where =
            std::string(grid.Name()) + " column " + std::string(column->FieldName());
        canvas.Font()->Assign(column->Title()->Font());
        const int codePage = FontCodePage(column->Title()->Font());
        const int title = canvas.TextWidth(column->Title()->Caption()) + 4;
        report.Check(title <= column->Width(), where + " title \"" +
                                                   Utf8(column->Title()->Caption(), codePage) +
                                                   "\" needs " + std::to_string(title) + " of " +
                                                   std::to_string(column->Width()));
        TField* field = column->Field();
        if (!field || !data || !data->Active())
            continue;
        canvas.Font()->Assign(column->Font());
        TBookmark at = data->GetBookmark();
        int rows = 0;
        for (data->First(); !data->Eof() && rows < 20; data->Next(), ++rows) {
            const AnsiString text = field->DisplayText();
            const int needed = canvas.TextWidth(text) + 4;
            report.Check(needed <= column->Width(), where + " cell \"" +
                                                        Utf8(text, FontCodePage(column->Font())) +
                                                        "\" needs " + std::to_string(needed) +
                                                        " of " + std::to_string(column->Width()));
        }
        data->GotoBookmark(at);
        data->FreeBookmark(at);
    }
}

void CheckTree(FitReport& report, TWinControl& parent) {
    for (int i = 0; i < parent.ControlCount(); ++i) {
        TControl* c = parent.Controls(i);
        if (!Showing(c))
            continue;
        qt::IQtPeer* peer = qt::QtPeerOf(c);
        QWidget* widget = peer ? peer->Widget() : nullptr;
        if (auto* label = dynamic_cast<TLabel*>(c)) {
            if (auto* shown = qobject_cast<QLabel*>(widget); shown && !label->Caption().empty())
                CheckLabel(report, *label, *shown);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget);
                   button && (button->inherits("QCheckBox") || button->inherits("QRadioButton"))) {
            CheckButton(report, *c, *button);
        } else if (auto* pages = dynamic_cast<TPageControl*>(c)) {
            CheckTabs(report, *pages);
        } else if (auto* bar = dynamic_cast<TStatusBar*>(c)) {
            CheckStatusBar(report, *bar);
        } else if (auto* grid = dynamic_cast<TCustomDBGrid*>(c)) {
            if (auto* db = dynamic_cast<TDBGrid*>(grid))
                CheckGrid(report, *grid, *db->Columns());
        }
        if (auto* w = dynamic_cast<TWinControl*>(c))
            CheckTree(report, *w);
    }
}

void Settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// The screen of the probe: the host's loop, and the walk in place of a picture.
class FitScreen : public kvpeer::WorkCenterScreen {
public:
    explicit FitScreen(std::unique_ptr<qt::TQtSession> session) : session_(std::move(session)) {}
    void Run() override { session_->Run(); }
    void Screenshot(const std::filesystem::path& file, TCustomForm& form) override {
        FitReport report;
        Settle();
        // Every page of the header in turn, the browse page last.
        auto* pages = dynamic_cast<TPageControl*>(form.FindComponent("pgHead"));
        if (!pages) {
            CheckTree(report, form);
        } else {
            // As a clerk clicks the tabs: the form hears of each change.
            TTabSheet* first = pages->ActivePage();
            do {
                Settle();
                CheckTree(report, form);
                pages->SelectNextPage(true);
            } while (pages->ActivePage() != first);
        }
        report.Write(file);
    }

private:
    std::unique_ptr<qt::TQtSession> session_;
};

} // namespace

int main(int argc, char** argv) {
    HeadlessWidgetset().SetRecording(false);
    kvpeer::WorkCenterOptions options;
    try {
        options = kvpeer::ParseWorkCenterOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const Exception& e) {
        std::cerr << "kv-fit-probe: " << e.Message() << "\n";
        return 2;
    }
    auto screen = std::make_unique<FitScreen>(qt::UseQtWidgetset(argc, argv));
    if (options.codePage != 0)
        SetUiCodePage(options.codePage);
    kvpeer::WorkCenterSession session(options, std::cout, std::cerr, screen.get());
    return session.Run();
}
