// The symbol font "WingDings": the four marks a check list draws show as the
// same symbols of a font that has them; other fonts' texts are code-page bytes.
#include "platform/qt/QtText.h"
#include "platform/rtl/CodePage.h"
#include "testing/qt/QtFixtures.h"

#include <QFontInfo>

using namespace kv;

namespace {

TEST(QtSymbolFontTest, CheckMarksShowAsBoxAndArrowSymbols) {
    TFontData symbol;
    symbol.Name = "Wingdings";
    symbol.Height = -18;
    EXPECT_EQ(qt::ToQtText(symbol, "\xFE\xA8\xE9\xEA"), QStringLiteral("☑☐↑↓"));
    EXPECT_EQ(QFontInfo(qt::ToQFont(symbol)).family(), QStringLiteral("DejaVu Sans"));

    TFontData plain;
    plain.Name = "Arial";
    EXPECT_EQ(qt::ToQtText(plain, KV_T("确认")), QStringLiteral("确认"));
}

} // namespace
