#pragma once
// A shown form for the tests of the system's controls, which logs the F2
// requests it receives, and a glyph source the tests set up themselves.
#include "controls/GSpdBtn.h"
#include "platform/rtl/CodePage.h"
#include "platform/vcl/Forms.h"
#include "testing/DialogScript.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

namespace vorxtest {

// Glyphs of Width x 16 pixels by number; numbers listed in `refused` are not
// there, those in `broken` raise.
class FakeGlyphs : public vorx::TGlyphSource {
public:
    int max = 10;
    std::map<int, int> widths{{1, 16}, {2, 32}, {3, 64}};
    std::vector<int> broken;
    int GetMaxBmpID() override { return max; }
    bool LoadBmp(kv::TBitmap& Bitmap, int Number) override {
        for (int b : broken)
            if (b == Number)
                throw std::runtime_error("damaged glyph");
        const auto it = widths.find(Number);
        if (it == widths.end())
            return false;
        Bitmap.SetSize(it->second, 16);
        return true;
    }
};

class CtlTest : public ::testing::Test {
protected:
    CtlTest() : glyphScope_(glyphs) {}
    void SetUp() override {
        form = kv::New<kv::TForm>();
        form->SetName("form");
        form->SetBounds(0, 0, 400, 300);
        form->Show();
        form->SetMessageHandler(kv::WM_F2WINDOW, [this](kv::TMessage& m) {
            f2.push_back(reinterpret_cast<kv::TControl*>(m.LParam));
            auto* w = dynamic_cast<kv::TWinControl*>(f2.back());
            f2HadFocus.push_back(w && w->Focused());
        });
    }
    void TearDown() override {
        form.reset();
        kv::Application->ProcessMessages();
    }
    template <class T> T* Add(const char* name, kv::TWinControl* parent = nullptr) {
        T* c = NewComponent<T>(*form);
        c->SetName(name);
        c->SetParent(parent ? parent : form.get());
        return c;
    }

    FakeGlyphs glyphs;
    kv::Owned<kv::TForm> form;
    // The controls the form was asked the F2 action for, and whether each had the focus.
    std::vector<kv::TControl*> f2;
    std::vector<bool> f2HadFocus;

private:
    vorx::TGlyphSourceScope glyphScope_;
};

} // namespace vorxtest
