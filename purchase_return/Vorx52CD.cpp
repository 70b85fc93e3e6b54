#include "purchase_return/Vorx52CD.h"

#include "framework/DoubleCF.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "services/LibRTTI.h"
#include "services/LibStrs.h"
#include "services/LibVCLs.h"

#include <functional>
#include <span>

using namespace kv;

namespace vorx {

namespace {

// The invoice regimes of SYS026 and their invoice kinds.
constexpr const char* DigitInvoiceKinds = "123456";
constexpr const char* LetterInvoiceKinds = "AGNSTWZB";
// The document nature of a multi-party-trade return.
constexpr const char* FlowNature = "29";
// The colours of the flow editor: locked, and open for entry.
constexpr TColor FlowOpenColor = RGB(255, 255, 175);

// Whether a lookup answered a row with columns.
bool HasColumns(const TLookupRow& Row) {
    return VarIsArray(Row) && VarArrayHighBound(Row, 1) >= 1;
}

// Column n of a lookup row ('' beyond its last column).
AnsiString Column(const TLookupRow& Row, int n) {
    if (!VarIsArray(Row) || n > VarArrayHighBound(Row, 1))
        return {};
    return VarToStr(Row[n]);
}

// A number read from a setting or an answer: empty or unreadable texts count as 0.
double NumberOf(const AnsiString& Text) {
    double value = 0;
    return TryStrToFloat(Trim(Text), value) ? value : 0;
}

AnsiString NumberText(double Value) {
    return FloatToStr(Value);
}

bool OneOf(const AnsiString& Value, const char* Set) {
    return Value.size() == 1 && std::string_view(Set).find(Value[0]) != std::string_view::npos;
}

// The number drawn for a new document, unless the draw failed ("unknown" after its
// message, or "unKnow" from a host that has none).
bool IsDrawnNumber(const AnsiString& No) {
    const AnsiString lower = LowerCase(Trim(No));
    return !lower.empty() && lower != "unknown" && lower != "unknow";
}

} // namespace

KV_IMPLEMENT_CLASS(TdmVorx52, [](auto& c) {
    c.Field("cdsFoot", &TdmVorx52::cdsFoot);
    c.Field("dsFoot", &TdmVorx52::dsFoot);
    c.Field("cdsMainTI001", &TdmVorx52::cdsMainTI001);
    c.Field("cdsMainTI001C", &TdmVorx52::cdsMainTI001C);
    c.Field("cdsMainTI002", &TdmVorx52::cdsMainTI002);
    c.Field("cdsMainTI014", &TdmVorx52::cdsMainTI014);
    c.Field("cdsMainTI004", &TdmVorx52::cdsMainTI004);
    c.Field("cdsMainTI004C", &TdmVorx52::cdsMainTI004C);
    c.Field("cdsMainTI024", &TdmVorx52::cdsMainTI024);
    c.Field("cdsMainTI005", &TdmVorx52::cdsMainTI005);
    c.Field("cdsMainTI005C", &TdmVorx52::cdsMainTI005C);
    c.Field("cdsMainTI039", &TdmVorx52::cdsMainTI039);
    c.Field("cdsMainTI039C", &TdmVorx52::cdsMainTI039C);
    c.Field("cdsMainTI006", &TdmVorx52::cdsMainTI006);
    c.Field("cdsMainTI007", &TdmVorx52::cdsMainTI007);
    c.Field("cdsMainTI021", &TdmVorx52::cdsMainTI021);
    c.Field("cdsMainTI030", &TdmVorx52::cdsMainTI030);
    c.Field("cdsMainTI030C", &TdmVorx52::cdsMainTI030C);
    c.Field("cdsMainTI012", &TdmVorx52::cdsMainTI012);
    c.Field("cdsMainTI010", &TdmVorx52::cdsMainTI010);
    c.Field("cdsMainTI003", &TdmVorx52::cdsMainTI003);
    c.Field("cdsMainTI026", &TdmVorx52::cdsMainTI026);
    c.Field("cdsMainTI026C", &TdmVorx52::cdsMainTI026C);
    c.Field("cdsMainTI017", &TdmVorx52::cdsMainTI017);
    c.Field("cdsMainTI008", &TdmVorx52::cdsMainTI008);
    c.Field("cdsMainTI023", &TdmVorx52::cdsMainTI023);
    c.Field("cdsMainTI018", &TdmVorx52::cdsMainTI018);
    c.Field("cdsMainTI009", &TdmVorx52::cdsMainTI009);
    c.Field("cdsMainTI027", &TdmVorx52::cdsMainTI027);
    c.Field("cdsMainTI046", &TdmVorx52::cdsMainTI046);
    c.Field("cdsMainTI046C", &TdmVorx52::cdsMainTI046C);
    c.Field("cdsMainTI011", &TdmVorx52::cdsMainTI011);
    c.Field("cdsMainTI015", &TdmVorx52::cdsMainTI015);
    c.Field("cdsMainTI011C", &TdmVorx52::cdsMainTI011C);
    c.Field("cdsMainTI028", &TdmVorx52::cdsMainTI028);
    c.Field("cdsMainTI029", &TdmVorx52::cdsMainTI029);
    c.Field("cdsMainTI029C", &TdmVorx52::cdsMainTI029C);
    c.Field("cdsMainTI022", &TdmVorx52::cdsMainTI022);
    c.Field("cdsMainTI013", &TdmVorx52::cdsMainTI013);
    c.Field("cdsMainTI032", &TdmVorx52::cdsMainTI032);
    c.Field("cdsMainTI033", &TdmVorx52::cdsMainTI033);
    c.Field("cdsMainTI031", &TdmVorx52::cdsMainTI031);
    c.Field("cdsMainTI034", &TdmVorx52::cdsMainTI034);
    c.Field("cdsMainTI035", &TdmVorx52::cdsMainTI035);
    c.Field("cdsMainTI035C", &TdmVorx52::cdsMainTI035C);
    c.Field("cdsMainTI036", &TdmVorx52::cdsMainTI036);
    c.Field("cdsMainTI037", &TdmVorx52::cdsMainTI037);
    c.Field("cdsMainTI040", &TdmVorx52::cdsMainTI040);
    c.Field("cdsMainTI038", &TdmVorx52::cdsMainTI038);
    c.Field("cdsMainTI019", &TdmVorx52::cdsMainTI019);
    c.Field("cdsMainTI025", &TdmVorx52::cdsMainTI025);
    c.Field("cdsMainTI020", &TdmVorx52::cdsMainTI020);
    c.Field("cdsMainCOMPANY", &TdmVorx52::cdsMainCOMPANY);
    c.Field("cdsMainCREATOR", &TdmVorx52::cdsMainCREATOR);
    c.Field("cdsMainUSR_GROUP", &TdmVorx52::cdsMainUSR_GROUP);
    c.Field("cdsMainCREATE_DATE", &TdmVorx52::cdsMainCREATE_DATE);
    c.Field("cdsMainMODIFIER", &TdmVorx52::cdsMainMODIFIER);
    c.Field("cdsMainMODI_DATE", &TdmVorx52::cdsMainMODI_DATE);
    c.Field("cdsMainFLAG", &TdmVorx52::cdsMainFLAG);
    c.Field("cdsMainqryBody", &TdmVorx52::cdsMainqryBody);
    c.Field("cdsMainMQ024C", &TdmVorx52::cdsMainMQ024C);
    c.Field("cdsMainTI016", &TdmVorx52::cdsMainTI016);
    c.Field("cdsMainTI006C", &TdmVorx52::cdsMainTI006C);
    c.Field("cdsMainTI001E", &TdmVorx52::cdsMainTI001E);
    c.Field("cdsMainTI001D", &TdmVorx52::cdsMainTI001D);
    c.Field("cdsMainTI001C1", &TdmVorx52::cdsMainTI001C1);
    c.Field("cdsMainTI001C2", &TdmVorx52::cdsMainTI001C2);
    c.Field("cdsMainMA053C", &TdmVorx52::cdsMainMA053C);
    c.Field("cdsMainUDF01", &TdmVorx52::cdsMainUDF01);
    c.Field("cdsMainUDF02", &TdmVorx52::cdsMainUDF02);
    c.Field("cdsMainUDF03", &TdmVorx52::cdsMainUDF03);
    c.Field("cdsMainUDF04", &TdmVorx52::cdsMainUDF04);
    c.Field("cdsMainUDF05", &TdmVorx52::cdsMainUDF05);
    c.Field("cdsMainUDF06", &TdmVorx52::cdsMainUDF06);
    c.Field("cdsMainUDF07", &TdmVorx52::cdsMainUDF07);
    c.Field("cdsMainUDF08", &TdmVorx52::cdsMainUDF08);
    c.Field("cdsMainUDF09", &TdmVorx52::cdsMainUDF09);
    c.Field("cdsMainUDF10", &TdmVorx52::cdsMainUDF10);
    c.Field("cdsMainUDF11", &TdmVorx52::cdsMainUDF11);
    c.Field("cdsMainUDF12", &TdmVorx52::cdsMainUDF12);
    c.Field("cdsMainUDF51", &TdmVorx52::cdsMainUDF51);
    c.Field("cdsMainUDF52", &TdmVorx52::cdsMainUDF52);
    c.Field("cdsMainUDF53", &TdmVorx52::cdsMainUDF53);
    c.Field("cdsMainUDF54", &TdmVorx52::cdsMainUDF54);
    c.Field("cdsMainUDF55", &TdmVorx52::cdsMainUDF55);
    c.Field("cdsMainUDF56", &TdmVorx52::cdsMainUDF56);
    c.Field("cdsMainUDF57", &TdmVorx52::cdsMainUDF57);
    c.Field("cdsMainUDF58", &TdmVorx52::cdsMainUDF58);
    c.Field("cdsMainUDF59", &TdmVorx52::cdsMainUDF59);
    c.Field("cdsMainUDF60", &TdmVorx52::cdsMainUDF60);
    c.Field("cdsMainUDF61", &TdmVorx52::cdsMainUDF61);
    c.Field("cdsMainUDF62", &TdmVorx52::cdsMainUDF62);
    c.Field("cdsMainMQC02C", &TdmVorx52::cdsMainMQC02C);
    c.Field("cdsBody1TJ003", &TdmVorx52::cdsBody1TJ003);
    c.Field("cdsBody1TJC01", &TdmVorx52::cdsBody1TJC01);
    c.Field("cdsBody1TJ004", &TdmVorx52::cdsBody1TJ004);
    c.Field("cdsBody1TJ005", &TdmVorx52::cdsBody1TJ005);
    c.Field("cdsBody1TJ006", &TdmVorx52::cdsBody1TJ006);
    c.Field("cdsBody1TJ035", &TdmVorx52::cdsBody1TJ035);
    c.Field("cdsBody1TJ009", &TdmVorx52::cdsBody1TJ009);
    c.Field("cdsBody1TJ007", &TdmVorx52::cdsBody1TJ007);
    c.Field("cdsBody1TJ024", &TdmVorx52::cdsBody1TJ024);
    c.Field("cdsBody1TJ034", &TdmVorx52::cdsBody1TJ034);
    c.Field("cdsBody1TJ023", &TdmVorx52::cdsBody1TJ023);
    c.Field("cdsBody1TJ048", &TdmVorx52::cdsBody1TJ048);
    c.Field("cdsBody1TJ047", &TdmVorx52::cdsBody1TJ047);
    c.Field("cdsBody1TJ008", &TdmVorx52::cdsBody1TJ008);
    c.Field("cdsBody1TJ010", &TdmVorx52::cdsBody1TJ010);
    c.Field("cdsBody1TJ030", &TdmVorx52::cdsBody1TJ030);
    c.Field("cdsBody1TJ031", &TdmVorx52::cdsBody1TJ031);
    c.Field("cdsBody1TJ033", &TdmVorx52::cdsBody1TJ033);
    c.Field("cdsBody1TJ032", &TdmVorx52::cdsBody1TJ032);
    c.Field("cdsBody1TJ011", &TdmVorx52::cdsBody1TJ011);
    c.Field("cdsBody1TJ011C1", &TdmVorx52::cdsBody1TJ011C1);
    c.Field("cdsBody1TJ046", &TdmVorx52::cdsBody1TJ046);
    c.Field("cdsBody1TJ012", &TdmVorx52::cdsBody1TJ012);
    c.Field("cdsBody1TJ044", &TdmVorx52::cdsBody1TJ044);
    c.Field("cdsBody1TJ038", &TdmVorx52::cdsBody1TJ038);
    c.Field("cdsBody1TJ042", &TdmVorx52::cdsBody1TJ042);
    c.Field("cdsBody1TJ043", &TdmVorx52::cdsBody1TJ043);
    c.Field("cdsBody1TJ013", &TdmVorx52::cdsBody1TJ013);
    c.Field("cdsBody1TJ014", &TdmVorx52::cdsBody1TJ014);
    c.Field("cdsBody1TJ015", &TdmVorx52::cdsBody1TJ015);
    c.Field("cdsBody1TJ016", &TdmVorx52::cdsBody1TJ016);
    c.Field("cdsBody1TJ017", &TdmVorx52::cdsBody1TJ017);
    c.Field("cdsBody1TJ018", &TdmVorx52::cdsBody1TJ018);
    c.Field("cdsBody1TJ029", &TdmVorx52::cdsBody1TJ029);
    c.Field("cdsBody1TJ019", &TdmVorx52::cdsBody1TJ019);
    c.Field("cdsBody1TJ021", &TdmVorx52::cdsBody1TJ021);
    c.Field("cdsBody1TJ056", &TdmVorx52::cdsBody1TJ056);
    c.Field("cdsBody1TJ036", &TdmVorx52::cdsBody1TJ036);
    c.Field("cdsBody1TJ004C2", &TdmVorx52::cdsBody1TJ004C2);
    c.Field("cdsBody1TJ004C3", &TdmVorx52::cdsBody1TJ004C3);
    c.Field("cdsBody1TJ039", &TdmVorx52::cdsBody1TJ039);
    c.Field("cdsBody1TJ040", &TdmVorx52::cdsBody1TJ040);
    c.Field("cdsBody1MB454C", &TdmVorx52::cdsBody1MB454C);
    c.Field("cdsBody1TJC02", &TdmVorx52::cdsBody1TJC02);
    c.Field("cdsBody1TJ022", &TdmVorx52::cdsBody1TJ022);
    c.Field("cdsBody1TJ049", &TdmVorx52::cdsBody1TJ049);
    c.Field("cdsBody1TJ004C", &TdmVorx52::cdsBody1TJ004C);
    c.Field("cdsBody1TJ005C", &TdmVorx52::cdsBody1TJ005C);
    c.Field("cdsBody1TJ006C", &TdmVorx52::cdsBody1TJ006C);
    c.Field("cdsBody1COMPANY", &TdmVorx52::cdsBody1COMPANY);
    c.Field("cdsBody1CREATOR", &TdmVorx52::cdsBody1CREATOR);
    c.Field("cdsBody1USR_GROUP", &TdmVorx52::cdsBody1USR_GROUP);
    c.Field("cdsBody1CREATE_DATE", &TdmVorx52::cdsBody1CREATE_DATE);
    c.Field("cdsBody1MODIFIER", &TdmVorx52::cdsBody1MODIFIER);
    c.Field("cdsBody1MODI_DATE", &TdmVorx52::cdsBody1MODI_DATE);
    c.Field("cdsBody1FLAG", &TdmVorx52::cdsBody1FLAG);
    c.Field("cdsBody1TJ004C1", &TdmVorx52::cdsBody1TJ004C1);
    c.Field("cdsBody1MB066C", &TdmVorx52::cdsBody1MB066C);
    c.Field("cdsBody1MB022C", &TdmVorx52::cdsBody1MB022C);
    c.Field("cdsBody1TD016C", &TdmVorx52::cdsBody1TD016C);
    c.Field("cdsBody1TC004C", &TdmVorx52::cdsBody1TC004C);
    c.Field("cdsBody1TH014C", &TdmVorx52::cdsBody1TH014C);
    c.Field("cdsBody1TD015C", &TdmVorx52::cdsBody1TD015C);
    c.Field("cdsBody1TJ009C", &TdmVorx52::cdsBody1TJ009C);
    c.Field("cdsBody1TJ011C", &TdmVorx52::cdsBody1TJ011C);
    c.Field("cdsBody1TJ007C", &TdmVorx52::cdsBody1TJ007C);
    c.Field("cdsBody1TJ020", &TdmVorx52::cdsBody1TJ020);
    c.Field("cdsBody1TJ002", &TdmVorx52::cdsBody1TJ002);
    c.Field("cdsBody1TJ001", &TdmVorx52::cdsBody1TJ001);
    c.Field("cdsBody1TJ028", &TdmVorx52::cdsBody1TJ028);
    c.Field("cdsBody1MB090C", &TdmVorx52::cdsBody1MB090C);
    c.Field("cdsBody1MB091C", &TdmVorx52::cdsBody1MB091C);
    c.Field("cdsBody1TJ027", &TdmVorx52::cdsBody1TJ027);
    c.Field("cdsBody1TJ026", &TdmVorx52::cdsBody1TJ026);
    c.Field("cdsBody1TJ025", &TdmVorx52::cdsBody1TJ025);
    c.Field("cdsBody1TJ041", &TdmVorx52::cdsBody1TJ041);
    c.Field("cdsBody1TJ004C4", &TdmVorx52::cdsBody1TJ004C4);
    c.Field("cdsBody1TJ004C5", &TdmVorx52::cdsBody1TJ004C5);
    c.Field("cdsBody1TJ037", &TdmVorx52::cdsBody1TJ037);
    c.Field("cdsBody1TJ042C", &TdmVorx52::cdsBody1TJ042C);
    c.Field("cdsBody1TJ043C", &TdmVorx52::cdsBody1TJ043C);
    c.Field("cdsBody1TJ045", &TdmVorx52::cdsBody1TJ045);
    c.Field("cdsBody1UDF01", &TdmVorx52::cdsBody1UDF01);
    c.Field("cdsBody1UDF02", &TdmVorx52::cdsBody1UDF02);
    c.Field("cdsBody1UDF03", &TdmVorx52::cdsBody1UDF03);
    c.Field("cdsBody1UDF04", &TdmVorx52::cdsBody1UDF04);
    c.Field("cdsBody1UDF05", &TdmVorx52::cdsBody1UDF05);
    c.Field("cdsBody1UDF06", &TdmVorx52::cdsBody1UDF06);
    c.Field("cdsBody1UDF51", &TdmVorx52::cdsBody1UDF51);
    c.Field("cdsBody1UDF52", &TdmVorx52::cdsBody1UDF52);
    c.Field("cdsBody1UDF53", &TdmVorx52::cdsBody1UDF53);
    c.Field("cdsBody1UDF54", &TdmVorx52::cdsBody1UDF54);
    c.Field("cdsBody1UDF55", &TdmVorx52::cdsBody1UDF55);
    c.Field("cdsBody1UDF56", &TdmVorx52::cdsBody1UDF56);
    c.Field("cdsBody1qryFoot", &TdmVorx52::cdsBody1qryFoot);
    c.Field("cdsBody1OLDTJ012", &TdmVorx52::cdsBody1OLDTJ012);
    c.Field("cdsBody1TJ004CC", &TdmVorx52::cdsBody1TJ004CC);
    c.Field("cdsFootCHECKED", &TdmVorx52::cdsFootCHECKED);
    c.Field("cdsFootMB004", &TdmVorx52::cdsFootMB004);
    c.Field("cdsFootCOMPANY", &TdmVorx52::cdsFootCOMPANY);
    c.Field("cdsFootCREATOR", &TdmVorx52::cdsFootCREATOR);
    c.Field("cdsFootUSR_GROUP", &TdmVorx52::cdsFootUSR_GROUP);
    c.Field("cdsFootCREATE_DATE", &TdmVorx52::cdsFootCREATE_DATE);
    c.Field("cdsFootMODIFIER", &TdmVorx52::cdsFootMODIFIER);
    c.Field("cdsFootMODI_DATE", &TdmVorx52::cdsFootMODI_DATE);
    c.Field("cdsFootFLAG", &TdmVorx52::cdsFootFLAG);
    c.Field("cdsFootUDF01", &TdmVorx52::cdsFootUDF01);
    c.Field("cdsFootUDF02", &TdmVorx52::cdsFootUDF02);
    c.Field("cdsFootUDF03", &TdmVorx52::cdsFootUDF03);
    c.Field("cdsFootUDF04", &TdmVorx52::cdsFootUDF04);
    c.Field("cdsFootUDF05", &TdmVorx52::cdsFootUDF05);
    c.Field("cdsFootUDF06", &TdmVorx52::cdsFootUDF06);
    c.Field("cdsFootUDF07", &TdmVorx52::cdsFootUDF07);
    c.Field("cdsFootUDF08", &TdmVorx52::cdsFootUDF08);
    c.Field("cdsFootUDF09", &TdmVorx52::cdsFootUDF09);
    c.Field("cdsFootUDF10", &TdmVorx52::cdsFootUDF10);
    c.Field("cdsFootUDF11", &TdmVorx52::cdsFootUDF11);
    c.Field("cdsFootUDF12", &TdmVorx52::cdsFootUDF12);
    c.Field("cdsFootUDF51", &TdmVorx52::cdsFootUDF51);
    c.Field("cdsFootUDF52", &TdmVorx52::cdsFootUDF52);
    c.Field("cdsFootUDF53", &TdmVorx52::cdsFootUDF53);
    c.Field("cdsFootUDF54", &TdmVorx52::cdsFootUDF54);
    c.Field("cdsFootUDF55", &TdmVorx52::cdsFootUDF55);
    c.Field("cdsFootUDF56", &TdmVorx52::cdsFootUDF56);
    c.Field("cdsFootUDF57", &TdmVorx52::cdsFootUDF57);
    c.Field("cdsFootUDF58", &TdmVorx52::cdsFootUDF58);
    c.Field("cdsFootUDF59", &TdmVorx52::cdsFootUDF59);
    c.Field("cdsFootUDF60", &TdmVorx52::cdsFootUDF60);
    c.Field("cdsFootUDF61", &TdmVorx52::cdsFootUDF61);
    c.Field("cdsFootUDF62", &TdmVorx52::cdsFootUDF62);
    c.Field("cdsFootMB001", &TdmVorx52::cdsFootMB001);
    c.Field("cdsFootMB002", &TdmVorx52::cdsFootMB002);
    c.Field("cdsFootMB003", &TdmVorx52::cdsFootMB003);
    c.Field("cdsFootMB005", &TdmVorx52::cdsFootMB005);
    c.Field("cdsFootMB006", &TdmVorx52::cdsFootMB006);
    c.Method("cdsMainAfterScroll", &TdmVorx52::cdsMainAfterScroll);
    c.Method("cdsBody1AfterScroll", &TdmVorx52::cdsBody1AfterScroll);
    c.Method("cdsBody1BeforeScroll", &TdmVorx52::cdsBody1BeforeScroll);
    c.Method("cdsBody1BeforePost", &TdmVorx52::cdsBody1BeforePost);
    c.Method("cdsMainTI001Validate", &TdmVorx52::cdsMainTI001Validate);
    c.Method("cdsMainTI002Validate", &TdmVorx52::cdsMainTI002Validate);
    c.Method("cdsMainTI014Validate", &TdmVorx52::cdsMainTI014Validate);
    c.Method("cdsMainTI004SetText", &TdmVorx52::cdsMainTI004SetText);
    c.Method("cdsMainTI004Validate", &TdmVorx52::cdsMainTI004Validate);
    c.Method("cdsMainTI005Validate", &TdmVorx52::cdsMainTI005Validate);
    c.Method("cdsMainTI039Validate", &TdmVorx52::cdsMainTI039Validate);
    c.Method("cdsMainTI006Validate", &TdmVorx52::cdsMainTI006Validate);
    c.Method("cdsMainTI007Validate", &TdmVorx52::cdsMainTI007Validate);
    c.Method("cdsMainTI021Validate", &TdmVorx52::cdsMainTI021Validate);
    c.Method("cdsMainTI030Validate", &TdmVorx52::cdsMainTI030Validate);
    c.Method("cdsMainTI017Validate", &TdmVorx52::cdsMainTI017Validate);
    c.Method("cdsMainTI008Validate", &TdmVorx52::cdsMainTI008Validate);
    c.Method("cdsMainTI023Validate", &TdmVorx52::cdsMainTI023Validate);
    c.Method("cdsMainTI018Validate", &TdmVorx52::cdsMainTI018Validate);
    c.Method("cdsMainTI009Validate", &TdmVorx52::cdsMainTI009Validate);
    c.Method("cdsMainTI027Validate", &TdmVorx52::cdsMainTI027Validate);
    c.Method("cdsMainTI046Validate", &TdmVorx52::cdsMainTI046Validate);
    c.Method("cdsMainTI033Validate", &TdmVorx52::cdsMainTI033Validate);
    c.Method("cdsMainTI035Validate", &TdmVorx52::cdsMainTI035Validate);
    c.Method("cdsBody1TJC01Validate", &TdmVorx52::cdsBody1TJC01Validate);
    c.Method("cdsBody1TJ004SetText", &TdmVorx52::cdsBody1TJ004SetText);
    c.Method("cdsBody1TJ004Validate", &TdmVorx52::cdsBody1TJ004Validate);
    c.Method("cdsBody1TJ035Validate", &TdmVorx52::cdsBody1TJ035Validate);
    c.Method("cdsBody1TJ009Validate", &TdmVorx52::cdsBody1TJ009Validate);
    c.Method("cdsBody1TJ007Validate", &TdmVorx52::cdsBody1TJ007Validate);
    c.Method("cdsBody1TJ024Validate", &TdmVorx52::cdsBody1TJ024Validate);
    c.Method("cdsBody1TJ034Validate", &TdmVorx52::cdsBody1TJ034Validate);
    c.Method("cdsBody1TJ048Validate", &TdmVorx52::cdsBody1TJ048Validate);
    c.Method("cdsBody1TJ047Validate", &TdmVorx52::cdsBody1TJ047Validate);
    c.Method("cdsBody1TJ008Validate", &TdmVorx52::cdsBody1TJ008Validate);
    c.Method("cdsBody1TJ010Validate", &TdmVorx52::cdsBody1TJ010Validate);
    c.Method("cdsBody1TJ031Validate", &TdmVorx52::cdsBody1TJ031Validate);
    c.Method("cdsBody1TJ033Validate", &TdmVorx52::cdsBody1TJ033Validate);
    c.Method("cdsBody1TJ011Validate", &TdmVorx52::cdsBody1TJ011Validate);
    c.Method("cdsBody1TJ046Validate", &TdmVorx52::cdsBody1TJ046Validate);
    c.Method("cdsBody1TJ012Validate", &TdmVorx52::cdsBody1TJ012Validate);
    c.Method("cdsBody1TJ038Validate", &TdmVorx52::cdsBody1TJ038Validate);
    c.Method("cdsBody1TJ013Validate", &TdmVorx52::cdsBody1TJ013Validate);
    c.Method("cdsBody1TJ014Validate", &TdmVorx52::cdsBody1TJ014Validate);
    c.Method("cdsBody1TJ015Validate", &TdmVorx52::cdsBody1TJ015Validate);
    c.Method("cdsBody1TJ016Validate", &TdmVorx52::cdsBody1TJ016Validate);
    c.Method("cdsBody1TJ017Validate", &TdmVorx52::cdsBody1TJ017Validate);
    c.Method("cdsBody1TJ018Validate", &TdmVorx52::cdsBody1TJ018Validate);
    c.Method("cdsBody1TJ039Validate", &TdmVorx52::cdsBody1TJ039Validate);
    c.Method("cdsBody1TJ040Validate", &TdmVorx52::cdsBody1TJ040Validate);
    c.Method("cdsBody1TJC02Validate", &TdmVorx52::cdsBody1TJC02Validate);
    c.Method("cdsBody1TJ022Validate", &TdmVorx52::cdsBody1TJ022Validate);
    c.Method("cdsBody1MB022CValidate", &TdmVorx52::cdsBody1MB022CValidate);
    c.Method("cdsBody1TJ011CValidate", &TdmVorx52::cdsBody1TJ011CValidate);
});

TVorx52FormFlags::~TVorx52FormFlags() = default;

// ============================================================================
// Module and datasets
// ============================================================================

TdmVorx52::TdmVorx52(TComponent* AOwner) : TdmDouble(AOwner) {}

TVorx52FormFlags& TdmVorx52::Flags() {
    auto* owned = dynamic_cast<TVorx52FormFlags*>(Owner());
    return owned ? *owned : OwnFlags;
}

TfrmDouble* TdmVorx52::DocForm() const {
    return dynamic_cast<TfrmDouble*>(Owner());
}

void TdmVorx52::InitNewRecord() {
    TdmDouble::InitNewRecord();
    AnsiString closing, regime, local, projects;
    Broker->GetSysParam("SYS011", closing);
    Broker->GetSysParam("SYS026", regime);
    Broker->GetSysParam("SYS003", local);
    Broker->GetSysParam("SYS180", projects);
    if (cdsMainTI014->AsString().empty()) {
        RefreshToday();
        const AnsiString today = Today.empty() ? FormatDateTime("yyyymmdd", Date()) : Today;
        if (!(today < Trim(closing)))
            SetFieldValue(cdsMainTI014, today, false);
    }
    SetFieldValue(cdsMainTI008, regime == "1" ? "2" : "S", false);
    if (cdsMainTI005->AsString().empty()) {
        if (cdsMainTI014->AsString().empty()) {
            SetFieldValue(cdsMainTI005, "", false);
            SetFieldValue(cdsMainTI005C, "", false);
        } else {
            LookupField(cdsMainTI014, "CMSMB", "02", "TI005,TI005C", "N");
        }
    }
    SetFieldValue(cdsMainTI006, local, false);
    SetFieldValue(cdsMainTI020, "N", false);
    SetFieldValue(cdsMainTI019, "1", false);
    SetFieldValue(cdsMainTI013, "N", false);
    SetFieldValue(cdsMainTI024, "N", false);
    SetFieldValue(cdsMainTI027, "0", true);
    SetFieldValue(cdsMainTI036, "N", false);
    SetFieldValue(cdsMainTI040, "N", false);
    if (projects == "Y")
        SetFieldValueNoValidate(cdsMainTI046, NoProject, false);
}

void TdmVorx52::InitBodyRecord() {
    TdmDouble::InitBodyRecord();
    SetFieldValue(cdsBody1TJ020, "N", false);
    SetFieldValue(cdsBody1TJ021, "N", false);
    SetFieldValue(cdsBody1TJ028, "N", false);
    SetFieldValue(cdsBody1TJ035, "1", false);
    SetFieldValue(cdsBody1TJ031, "0", true);
    const AnsiString taxType = cdsMainTI009->AsString();
    const bool untaxed = !taxType.empty() && OneOf(taxType.substr(0, 1), "349");
    SetFieldValue(cdsBody1TJ041, untaxed ? AnsiString("0") : cdsMainTI027->AsString(), true);
    SetFieldValue(cdsBody1TJ012, NoLot, false);
    SetFieldValue(cdsBody1TJ056, "N", false);
    SetFieldValue(cdsBody1TJC01, "2", false);
    AnsiString projects;
    Broker->GetSysParam("SYS180", projects);
    if (projects == "N") {
        cdsBody1TJ029->SetReadOnly(false);
    } else {
        SetFieldValue(cdsBody1TJ029, cdsMainTI046->AsString(), false);
        cdsBody1TJ029->SetReadOnly(true);
    }
}

void TdmVorx52::cdsBody1BeforeScroll(TDataSet*) {}

// ============================================================================
// Header rules
// ============================================================================

void TdmVorx52::cdsMainAfterScroll(TDataSet* DataSet) {
    TdmDouble::cdsMainAfterScroll(DataSet);
    ApplyFlowState(cdsMainTI001C2->AsString() == FlowNature);
    if (cdsMainTI008->AsString() == "B") {
        EnableEditor("edTI027", false);
    } else {
        EnableEditor("cboTI009", true);
        EnableEditor("edTI027", true);
    }
    cdsBody1TJC01->SetReadOnly(cdsMainMQC02C->AsString() != "Y");
    EnableEditor("edTI004", !cdsBody1->Active() || cdsBody1->IsEmpty());
}

TComponent* TdmVorx52::FormPart(const AnsiString& Name) const {
    return Owner() ? Owner()->FindComponent(Name) : nullptr;
}

TControl* TdmVorx52::FormEditor(const AnsiString& Name) const {
    return dynamic_cast<TControl*>(FormPart(Name));
}

void TdmVorx52::EnableEditor(const AnsiString& Name, bool On) {
    if (TControl* editor = FormEditor(Name))
        editor->SetEnabled(On);
}

void TdmVorx52::ApplyFlowState(bool FlowRequired) {
    if (TfrmDouble* form = DocForm()) {
        if (FlowRequired)
            form->AddRequiredFields("cdsMain:TI035");
        else
            form->RemoveRequiredFields("cdsMain:TI035");
    }
    cdsMainTI035->SetReadOnly(!FlowRequired);
    if (TControl* editor = FormEditor("edTI035")) {
        if (HasPropByName(editor, "ReadOnly"))
            SetOrdPropByName(editor, "ReadOnly", FlowRequired ? 0 : 1);
        if (auto* control = dynamic_cast<TWinControl*>(editor))
            control->SetTabStop(FlowRequired);
        editor->SetColor(FlowRequired ? FlowOpenColor : clBtnFace);
    }
}

void TdmVorx52::Refuse(const AnsiString& Code, const AnsiString& Label) {
    Broker->ShowMsg("E", Code, {Label});
    Abort();
}

AnsiString TdmVorx52::SysParam(const AnsiString& Name) const {
    AnsiString value;
    if (Broker)
        Broker->GetSysParam(Name, value);
    return value;
}

void TdmVorx52::WriteRatePercent(double Fraction) {
    SetFieldValue(cdsMainTI027, NumberText(RoundFloat(10, Fraction * 100)), true);
}

void TdmVorx52::DrawDocNo() {
    TfrmDouble* form = DocForm();
    if (!form)
        return;
    AnsiString no;
    form->GetNewDocNo(no);
    if (IsDrawnNumber(no))
        SetFieldValue(cdsMainTI002, no, false);
}

bool TdmVorx52::FormAdds() const {
    IDataModuleOwner* owner = OwnerForm();
    return owner && owner->GetEditState() == 2;
}

void TdmVorx52::cdsMainTI001Validate(TField* Sender) {
    if (Sender->AsString().empty()) {
        SetFieldValue(cdsMainTI001C, "", false);
        SetFieldValue(cdsMainTI001C1, "", false);
        SetFieldValue(cdsMainTI002, "", false);
        return;
    }
    TLookupRow row;
    LookupRow(Sender, "CMSMQ", "49",
              VarArrayOf({Sender->AsString(), "35", "29", "2", Broker->UserID}), row);
    if (!HasColumns(row))
        Refuse("100007", "");
    const AnsiString nature = Column(row, 2);
    SetFieldValue(cdsMainTI001C, Column(row, 1), false);
    SetFieldValue(cdsMainTI001C2, nature, false);
    SetFieldValue(cdsMainTI001E, Column(row, 15), false);
    SetFieldValue(cdsMainMQ024C, Column(row, 20), false);
    SetFieldValue(cdsMainTI001C1, Column(row, 15), false);
    TfrmDouble* form = DocForm();
    if (form && Column(row, 15) == "Y")
        form->AddRequiredFields("cdsBody1:TJ016,TJ017,TJ018");
    else if (form)
        form->RemoveRequiredFields("cdsBody1:TJ016,TJ017,TJ018");
    SetAutoNumber(Column(row, 3) != "4");
    if (AutoNumber) {
        DrawDocNo();
        FocusFieldControl(nature == FlowNature ? cdsMainTI035 : cdsMainTI014);
    }
    ApplyFlowState(nature == FlowNature);
    if (form) {
        form->ConfirmAfterAdd = Column(row, 11) == "Y";
        form->PrintAfterAdd = Column(row, 12) == "Y";
    }
    Variant signOff;
    const bool needsSignOff = CheckFieldValue(
        Sender, "ADMMQ", "02", VarArrayOf({Broker->ProgramID, Sender->AsString()}), signOff, "N");
    SetFieldValue(cdsMainTI032, needsSignOff ? "0" : "N", false);
    TLookupRow lineType;
    LookupRow(Sender, "C", "17", VarArrayOf({Sender->AsString()}), lineType);
    if (HasColumns(lineType)) {
        SetFieldValue(cdsMainMQC02C, Column(lineType, 1), false);
        cdsBody1TJC01->SetReadOnly(Column(lineType, 1) != "Y");
    }
}

void TdmVorx52::cdsMainTI002Validate(TField* Sender) {
    CheckDuplicate(Sender, "PURTI", "02", "TI001,TI002", "E");
}

void TdmVorx52::cdsMainTI014Validate(TField* Sender) {
    DateFieldValidate(Sender);
    const AnsiString date = Sender->AsString();
    if (!date.empty() && date < Trim(SysParam("SYS011")))
        Refuse("100013", Sender->DisplayLabel());
    if (AutoNumber && FormAdds())
        DrawDocNo();
    WriteExchangeRate();
    SetFieldValue(cdsMainTI003, date, false);
}

void TdmVorx52::WriteExchangeRate() {
    Variant rate;
    Broker->GetCounter("ExchangeRate",
                       VarArrayOf({cdsMainTI006->AsString(), "O", cdsMainTI014->AsString()}), rate);
    SetFieldValue(cdsMainTI007, NumberText(NumberOf(VarToStr(rate))), true);
}

void TdmVorx52::cdsMainTI004SetText(TField* Sender, const AnsiString& Text) {
    ProviderFieldSetText(Sender, Text, "61");
}

void TdmVorx52::cdsMainTI004Validate(TField* Sender) {
    if (Sender->AsString().empty())
        SetFieldValue(cdsMainTI004C, "", false);
    TLookupRow row;
    const bool found = LookupRow(Sender, "PURMA", "01", VarArrayOf({Sender->AsString()}), row);
    if (!found)
        Broker->ShowMsg("W", "000004", {Sender->DisplayLabel()});
    if (!HasColumns(row))
        return;
    SetFieldValue(cdsMainTI004C, Column(row, 1), false);
    SetFieldValue(cdsMainTI006, Column(row, 2), false);
    SetFieldValue(cdsMainTI016, Column(row, 5), false);
    SetFieldValue(cdsMainTI017, Column(row, 6), false);
    SetFieldValue(cdsMainTI008, Column(row, 17), false);
    SetFieldValue(cdsMainTI009, Column(row, 18), false);
    SetFieldValue(cdsMainTI030, Column(row, 3), false);
    SetFieldValue(cdsMainMA053C, Column(row, 27), false);
    const AnsiString status = Column(row, 13);
    if (status == "2")
        Refuse("200135", "");
    if (status == "3")
        Refuse("100174", "");
}

void TdmVorx52::cdsMainTI005Validate(TField* Sender) {
    LookupField(Sender, "CMSMB", "01", "TI005C", "E");
}

void TdmVorx52::cdsMainTI039Validate(TField* Sender) {
    LookupField(Sender, "CMSME", "01", "TI039C", "E");
}

void TdmVorx52::cdsMainTI006Validate(TField* Sender) {
    LookupField(Sender, "CMSMF", "01", "", "E");
    WriteExchangeRate();
}

void TdmVorx52::cdsMainTI007Validate(TField* Sender) {
    if (CompareFloat(Sender->AsFloat(), 0) <= 0)
        Refuse("100006", Sender->DisplayLabel());
    RecomputeAllLines();
}

void TdmVorx52::cdsMainTI021Validate(TField* Sender) {
    if (CompareFloat(Sender->AsFloat(), 0) < 0)
        Refuse("100012", Sender->DisplayLabel());
}

void TdmVorx52::cdsMainTI030Validate(TField* Sender) {
    LookupAndFill(Sender, "CMSNA", "01", "TI030C", VarArrayOf({"1", Sender->AsString()}), "E");
}

void TdmVorx52::cdsMainTI017Validate(TField* Sender) {
    const AnsiString id = Sender->AsString();
    if (!id.empty() && SysParam("SYS026") == "1" && !CheckTaxIDNo(id))
        Broker->ShowMsg("W", "100021", {Sender->DisplayLabel()});
}

void TdmVorx52::cdsMainTI008Validate(TField*) {
    TVorx52FormFlags& flags = Flags();
    if (flags.SkipInvoiceKindCheck) {
        flags.SkipInvoiceKindCheck = false;
        return;
    }
    EnableEditor("cboTI009", true);
    EnableEditor("edTI027", true);
    const AnsiString kind = cdsMainTI008->AsString();
    if (kind == "B") {
        SetFieldValue(cdsMainTI009, "1", false);
        SetFieldValue(cdsMainTI027, "0", true);
        EnableEditor("edTI027", false);
    } else if (OneOf(kind, "SNAG")) {
        SetFieldValue(cdsMainTI009, "2", false);
    } else if (OneOf(kind, "TW")) {
        SetFieldValue(cdsMainTI009, "1", false);
    } else if (kind == "Z") {
        SetFieldValue(cdsMainTI009, "9", false);
    }
    RecomputeAllLines();
}

void TdmVorx52::cdsMainTI023Validate(TField* Sender) {
    DateFieldValidate(Sender);
}

void TdmVorx52::cdsMainTI018Validate(TField* Sender) {
    const AnsiString regime = SysParam("SYS026");
    const AnsiString kind = cdsMainTI008->AsString();
    const AnsiString first = regime.substr(0, 1);
    if (first == "1") {
        if (!OneOf(kind, DigitInvoiceKinds))
            Refuse("100312", "");
        if (kind == "6")
            SetFieldValue(cdsMainTI027, "0", true);
        else
            WriteRatePercent(NumberOf(SysParam("SYS004")));
    } else if (first == "2") {
        if (!OneOf(kind, LetterInvoiceKinds))
            Refuse("100312", "");
        if (kind == "T")
            SetFieldValue(cdsMainTI009, "1", false);
    }
    const AnsiString no = Sender->AsString();
    if (no.empty() || first != "1" || kind == "6")
        return;
    const AnsiString form = CheckInvoiceNo(no);
    if (form == "Y")
        return;
    if (kind == "1") {
        Broker->ShowMsg("W", "100088", {Sender->DisplayLabel()});
        return;
    }
    Refuse(form == "N" ? "100068" : "100044", Sender->DisplayLabel());
}

void TdmVorx52::cdsMainTI009Validate(TField*) {
    const AnsiString taxType = cdsMainTI009->AsString();
    if (OneOf(taxType, "349") || cdsMainTI008->AsString() == "B") {
        SetFieldValue(cdsMainTI027, "0", true);
    } else {
        // Only a supplier row gives a rate: an empty supplier is passed without asking.
        Variant supplier;
        const bool found = CheckFieldValue(cdsMainTI004, "PURMA", "01", Variant(), supplier, "N");
        if (found && VarIsArray(supplier) &&
            VarArrayHighBound(supplier, 1) - VarArrayLowBound(supplier, 1) >= 30) {
            WriteRatePercent(NumberOf(VarToStr(supplier[VarArrayLowBound(supplier, 1) + 30])));
        } else {
            WriteRatePercent(NumberOf(SysParam("SYS004")));
        }
    }
    RecomputeAllLines();
    if (cdsBody1->Active())
        UpdateHeadTotals();
}

void TdmVorx52::cdsMainTI027Validate(TField* Sender) {
    if (CompareFloat(Sender->AsFloat(), 0) < 0)
        Refuse("100012", Sender->DisplayLabel());
    RecomputeAllLines();
}

void TdmVorx52::cdsMainTI046Validate(TField* Sender) {
    LookupAndFill(Sender, "CMSNO", "01", "TI046C", VarArrayOf({Sender->AsString()}), "E");
}

void TdmVorx52::cdsMainTI033Validate(TField* Sender) {
    LookupAndFill(Sender, "CUSTA", "01", "", VarArrayOf({Sender->AsString(), Sender->AsString()}),
                  "E");
}

void TdmVorx52::cdsMainTI035Validate(TField* Sender) {
    if (Sender->AsString().empty())
        SetFieldValue(cdsMainTI035C, "", false);
    TLookupRow row;
    const bool found = LookupRow(Sender, "MTPMA", "04", VarArrayOf({Sender->AsString(), "2"}), row);
    if (!found)
        Broker->ShowMsg("W", "000004", {Sender->DisplayLabel()});
    if (!HasColumns(row))
        return;
    if (Column(row, 10) != Broker->DBName)
        Refuse("100401", "");
    SetFieldValue(cdsMainTI004, Column(row, 3), false);
    SetFieldValue(cdsMainTI004C, Column(row, 4), false);
    SetFieldValue(cdsMainTI030, Column(row, 8), false);
    SetFieldValue(cdsMainTI030C, Column(row, 5), false);
    SetFieldValue(cdsMainTI035C, Column(row, 1), false);
}

// ============================================================================
// Line rules
// ============================================================================

namespace {

constexpr const char* LotManagedKinds = "T;Y;W";

// The hint list lines the line editors take their hints from.
enum THintLine {
    HintItem,
    HintItemSupplier,
    HintReceipt,
    HintItemAttr,
    HintEngItem,
    HintUnit,
    HintProject
};

// Column n of a lookup row, '' beyond its columns.
AnsiString Col(const TLookupRow& Row, int N) {
    if (!VarIsArray(Row) || N < 1 || N > VarArrayHighBound(Row, 1))
        return {};
    return VarToStr(Row[N]);
}

bool AllFilled(std::initializer_list<const TField*> Fields) {
    for (const TField* f : Fields)
        if (f->AsString().empty())
            return false;
    return true;
}

void SetReadOnly(std::initializer_list<TField*> Fields, bool ReadOnly) {
    for (TField* f : Fields)
        f->SetReadOnly(ReadOnly);
}

void Clear(std::initializer_list<TField*> Fields) {
    for (TField* f : Fields)
        SetFieldValue(f, "", false);
}

// The months or days of the shelf-life unit column.
const char* ShelfLifeUnit(const AnsiString& Unit) {
    return Unit == "2" ? "M" : "D";
}

// HandlersOn cleared (or set) for the guard's lifetime, its earlier value back on every exit.
class [[nodiscard]] THandlersSwitch {
public:
    THandlersSwitch(bool& Flag, bool During) : flag_(Flag), saved_(Flag) { flag_ = During; }
    ~THandlersSwitch() { flag_ = saved_; }
    THandlersSwitch(const THandlersSwitch&) = delete;
    THandlersSwitch& operator=(const THandlersSwitch&) = delete;

private:
    bool& flag_;
    bool saved_;
};

// The receipt pickup's mark on TJ015 for the guard's lifetime.
class [[nodiscard]] TPickupMark {
public:
    explicit TPickupMark(TField* Field) : field_(Field) { field_->SetTag(1); }
    ~TPickupMark() { field_->SetTag(0); }
    TPickupMark(const TPickupMark&) = delete;
    TPickupMark& operator=(const TPickupMark&) = delete;

private:
    TField* field_;
};

// One column of a receipt line and the line field it goes to; NoRule writes it without
// the field's rule.
struct TReceiptColumn {
    const char* Field;
    int Column;
    bool NoRule;
};

// The receipt line's columns in the order the line takes them: without a trade flow
// (check "18") and under one (check "19", which leaves the location alone).
constexpr TReceiptColumn ReceiptColumns[] = {
    {"TJC01", 39, false},  {"TJ004", 1, false},   {"TJ005", 2, false},    {"TJ006", 3, false},
    {"TJ034", 24, false},  {"TJ007", 5, false},   {"TJ023", 6, false},    {"TJ047", 35, true},
    {"TJ048", 36, true},   {"TJ049", 37, true},   {"TJ022", 38, true},    {"TJ008", 7, false},
    {"TJ010", 8, false},   {"TJ011", 9, false},   {"TJ046", 34, false},   {"TJ012", 10, false},
    {"TJ016", 11, false},  {"TJ017", 12, false},  {"TJ018", 13, false},   {"TJ009", 14, false},
    {"TH014C", 15, false}, {"MB022C", 17, false}, {"TJ011C1", 20, false}, {"TJ004C1", 21, false},
    {"MB066C", 22, false}, {"TJ029", 23, false},  {"TJ024", 26, false},   {"TJ038", 27, false},
    {"TJ042", 28, false},  {"TJ043", 29, false},  {"TJ039", 31, false},   {"TJ040", 32, false},
    {"TJ041", 33, false},  {"MB091C", 25, false}, {"TJC02", 40, false}};

constexpr TReceiptColumn FlowReceiptColumns[] = {
    {"TJC01", 39, false},  {"TJ004", 1, false},    {"TJ005", 2, false},    {"TJ006", 3, false},
    {"TJ034", 24, false},  {"TJ007", 5, false},    {"TJ023", 6, false},    {"TJ008", 7, false},
    {"TJ010", 8, false},   {"TJ011", 9, false},    {"TJ012", 10, false},   {"TJ016", 11, false},
    {"TJ017", 12, false},  {"TJ018", 13, false},   {"TJ009", 14, false},   {"TH014C", 15, false},
    {"MB022C", 17, false}, {"TJ011C1", 20, false}, {"TJ004C1", 21, false}, {"MB066C", 22, false},
    {"TJ029", 23, false},  {"TJ024", 26, false},   {"TJ038", 27, false},   {"TJ042", 28, false},
    {"TJ043", 29, false},  {"TJ039", 31, false},   {"TJ040", 32, false},   {"TJ041", 33, false},
    {"TJ047", 38, true},   {"TJ048", 34, true},    {"TJ049", 36, true},    {"TJ022", 37, true},
    {"MB091C", 25, false}, {"TJC02", 40, false}};

} // namespace

AnsiString TdmVorx52::LineProject() const {
    return SysParam("SYS180") == "Y" ? cdsMainTI046->AsString() : AnsiString();
}

void TdmVorx52::ShowInEditor(const char* Name, const AnsiString& Text) {
    if (auto* editor = dynamic_cast<TControl*>(FormPart(Name)))
        editor->SetText(Text);
}

// ---- Item ----

void TdmVorx52::cdsBody1TJ004SetText(TField* Sender, const AnsiString& Text) {
    if (Flags().HandlersOn)
        BarCodeFieldSetText(Sender, Text, "INVMB", "63", Variant());
    else
        Sender->SetAsString(Text);
}

void TdmVorx52::RefuseItemChange() {
    Broker->ShowMsg("E", "201075", {AnsiString()});
    Flags().ItemChangeRefused = true;
    const AnsiString accepted = cdsBody1TJ004CC->AsString();
    SetFieldValueNoValidate(cdsBody1TJ004, accepted, false);
    ShowInEditor("cboTJ004", accepted);
    Abort();
}

void TdmVorx52::cdsBody1TJ004Validate(TField*) {
    if (cdsBody1TJ004->AsString() != cdsBody1TJ004CC->AsString() && cdsFoot && cdsFoot->Active() &&
        !cdsFoot->IsEmpty())
        RefuseItemChange();
    const bool goesOn =
        cdsBody1TJC01->AsString() != "2" ? EnterEngineeringItem() : EnterFormalItem();
    if (!goesOn)
        return;
    WarnOtherOrderItem();
    SetFieldValue(cdsBody1TJ004CC, cdsBody1TJ004->AsString(), false);
}

bool TdmVorx52::EnterEngineeringItem() {
    if (cdsBody1TJ004->AsString().empty()) {
        Clear({cdsBody1TJ005, cdsBody1TJ006, cdsBody1TJ004C1});
        return false;
    }
    TakeEngineeringItem();
    return true;
}

bool TdmVorx52::EnterFormalItem() {
    TLookupRow item;
    LookupRow(cdsBody1TJ004, "INVMB", "03", VarArrayOf({cdsBody1TJ004->AsString()}), item);
    if (HasColumns(item) && Col(item, 59) == "Y")
        RefuseValue("200875");
    if (!Flags().HandlersOn) {
        TakeItemFromPickup(item);
    } else if (cdsBody1TJ004->AsString().empty()) {
        Clear({cdsBody1TJ005, cdsBody1TJ006, cdsBody1TJ004C1});
        SetFieldValue(cdsBody1MB454C, "N", false);
        return false;
    } else {
        TakeFormalItem(item);
    }
    CompleteFormalItem(item);
    return true;
}

void TdmVorx52::CompleteFormalItem(const TLookupRow& Item) {
    ApplyShelfLife(Item);
    if (SysParam("SYS024") == "2")
        SetReadOnly({cdsBody1TJ007, cdsBody1TJ023}, true);
    ApplyItemEditStates();
    if (cdsBody1TJ011->AsString().empty())
        SetFieldValue(cdsBody1TJ011, cdsBody1TJ011C->AsString(), false);
    if (const AnsiString price = SupplierPriceText(); !price.empty())
        SetFieldValue(cdsBody1TJ008, price, false);
    if (cdsBody1TJ034->AsString().empty())
        SetFieldValue(cdsBody1TJ024, "0", false);
    ApplyPackingStates(true);
    SetFieldValue(cdsBody1TJ012, NoLot, false);
    Clear({cdsBody1TJ044});
}

void TdmVorx52::TakeEngineeringItem() {
    TLookupRow item;
    LookupRow(cdsBody1TJ004, "BOMMI", "01", VarArrayOf({cdsBody1TJ004->AsString()}), item);
    if (!HasColumns(item)) {
        Clear({cdsBody1TJ004C1});
        RefuseValue("000001", {cdsBody1TJ004->DisplayLabel()});
    }
    SetFieldValue(cdsBody1TJ005, Col(item, 1), false);
    SetFieldValue(cdsBody1TJ006, Col(item, 2), false);
    SetFieldValue(cdsBody1TJ007, Col(item, 3), false);
    SetFieldValue(cdsBody1TJ049, Col(item, 3), false);
    SetFieldValue(cdsBody1TJ047, Col(item, 3), false);
    LookupField(cdsBody1TJ004, "C", "04", ",TJ011,TJ011C", "N");
    LookupAndFill(
        cdsBody1TJ004, "C", "14", ",TJ008",
        VarArrayOf({cdsMainTI004->AsString(), cdsBody1TJ004->AsString(), cdsBody1TJ007->AsString(),
                    cdsMainTI006->AsString(), cdsMainTI009->AsString()}),
        "N");
    RefuseOtherOrderItem();
}

void TdmVorx52::TakeFormalItem(const TLookupRow& Item) {
    if (!HasColumns(Item)) {
        Clear({cdsBody1TJ004C1});
        RefuseValue("000001", {cdsBody1TJ004->DisplayLabel()});
    }
    RefuseOtherOrderItem();
    const auto put = [&Item](TField* Field, int Column) {
        SetFieldValue(Field, Col(Item, Column), false);
    };
    SetFieldValue(cdsBody1TJ004C1, cdsBody1TJ004->AsString(), false);
    put(cdsBody1TJ005, 1);
    put(cdsBody1TJ006, 2);
    put(cdsBody1MB022C, 3);
    put(cdsBody1TJ042C, 4);
    put(cdsBody1TJ043C, 5);
    put(cdsBody1MB066C, 6);
    put(cdsBody1TJ011C, 8);
    put(cdsBody1TJ034, 27);
    put(cdsBody1MB090C, 27);
    put(cdsBody1MB091C, 28);
    put(cdsBody1TJ007, 7);
    put(cdsBody1TJ049, 7);
    // The unit rule runs twice: the unit ends as the purchase unit.
    put(cdsBody1TJ007, 69);
    put(cdsBody1TJ047, 70);
    if (!Col(Item, 8).empty())
        put(cdsBody1TJ011, 8);
    put(cdsBody1TJ023, 9);
    SetFieldValue(cdsBody1TJ004C1, cdsBody1TJ004->AsString(), false);
    put(cdsBody1TJ004C2, 38);
    put(cdsBody1TJ004C3, 39);
    put(cdsBody1TJ004C4, 37);
    put(cdsBody1TJ004C5, 35);
    put(cdsBody1MB454C, 76);
}

void TdmVorx52::TakeItemFromPickup(const TLookupRow& Item) {
    if (!HasColumns(Item))
        return;
    const auto put = [&Item](TField* Field, int Column) {
        SetFieldValue(Field, Col(Item, Column), false);
    };
    put(cdsBody1MB022C, 3);
    put(cdsBody1TJ042C, 4);
    put(cdsBody1TJ043C, 5);
    put(cdsBody1MB066C, 6);
    put(cdsBody1MB091C, 28);
    put(cdsBody1TJ004C5, 35);
    put(cdsBody1TJ004C2, 38);
    put(cdsBody1TJ004C3, 39);
    put(cdsBody1TJ004C4, 37);
    // A receipt pickup brings its own warehouse.
    if (!Col(Item, 8).empty() && cdsBody1TJ015->Tag() == 0) {
        put(cdsBody1TJ011, 8);
        put(cdsBody1TJ011C1, 14);
    }
    SetFieldValue(cdsBody1TJ004C1, cdsBody1TJ004->AsString(), false);
    put(cdsBody1TJ005, 1);
    put(cdsBody1TJ006, 2);
    put(cdsBody1TJ049, 7);
    put(cdsBody1TJ023, 9);
    put(cdsBody1MB022C, 3);
    put(cdsBody1MB066C, 6);
    put(cdsBody1TJ011C, 8);
    put(cdsBody1TJ034, 27);
    put(cdsBody1MB091C, 28);
    put(cdsBody1TJ047, 70);
    // The stock unit, where the editing path ends with the purchase unit.
    put(cdsBody1TJ007, 7);
    put(cdsBody1MB454C, 76);
}

void TdmVorx52::ApplyShelfLife(const TLookupRow& Item) {
    TField* dates[] = {cdsBody1TJ038, cdsBody1TJ042, cdsBody1TJ043};
    if (cdsBody1TJ004C5->AsString() != "Y") {
        for (TField* f : dates) {
            SetFieldValue(f, "", false);
            f->SetReadOnly(true);
        }
        return;
    }
    for (TField* f : dates)
        f->SetReadOnly(false);
    SetFieldValue(cdsBody1TJ038, cdsMainTI014->AsString(), false);
    if (!HasColumns(Item))
        return;
    const char* unit = ShelfLifeUnit(Col(Item, 72));
    const AnsiString produced = cdsBody1TJ038->AsString();
    SetFieldValue(cdsBody1TJ042, IncDate8(produced, unit, StrToIntDef(Col(Item, 4), 0)), false);
    SetFieldValue(cdsBody1TJ043, IncDate8(produced, unit, StrToIntDef(Col(Item, 5), 0)), false);
}

AnsiString TdmVorx52::SupplierPriceText() {
    Variant answer;
    Broker->GetCounter(
        "PurUnitPrice",
        VarArrayOf({cdsMainTI004->AsString(), cdsBody1TJ004->AsString(), cdsBody1TJ047->AsString(),
                    cdsMainTI006->AsString(), cdsMainTI009->AsString(), cdsMainTI014->AsString(),
                    cdsBody1TJ048->AsFloat(), cdsMainTI027->AsFloat()}),
        answer);
    double price = 0;
    if (VarIsEmptyOrNull(answer) || VarIsArray(answer) ||
        !TryStrToFloat(Trim(VarToStr(answer)), price))
        return {};
    return FloatToStr(price);
}

bool TdmVorx52::LookupOrderLineItem() {
    if (!AllFilled({cdsBody1TJ016, cdsBody1TJ017, cdsBody1TJ018}))
        return false;
    LookupAndFill(
        cdsBody1TJ004, "PURTD", "18", "TJ004C",
        VarArrayOf({cdsBody1TJ016->AsString(), cdsBody1TJ017->AsString(), cdsBody1TJ018->AsString(),
                    cdsMainTI006->AsString(), cdsMainTI009->AsString(), LineProject()}),
        "N");
    return true;
}

void TdmVorx52::RefuseOtherOrderItem() {
    if (LookupOrderLineItem() && cdsBody1TJ004->AsString() != cdsBody1TJ004C->AsString() &&
        cdsMainTI001C1->AsString() == "Y")
        RefuseValue("100018", {AnsiString()});
}

void TdmVorx52::WarnOtherOrderItem() {
    if (!LookupOrderLineItem() || cdsBody1TJ004->AsString() == cdsBody1TJ004C->AsString() ||
        cdsMainTI001C1->AsString() != "N")
        return;
    Broker->ShowMsg("W", "200385", {AnsiString()});
    Clear({cdsBody1TJ016, cdsBody1TJ017, cdsBody1TJ018});
}

// ---- Line type, return type and states ----

void TdmVorx52::cdsBody1TJC01Validate(TField*) {
    SetFieldValue(cdsBody1TJ004, "", false);
    if (cdsBody1TJC01->AsString() == "1") {
        Clear({cdsBody1TJ012, cdsBody1TJ023});
        SetFieldValue(cdsBody1TJ024, "0", false);
        Clear({cdsBody1TJ034});
    }
    ApplyLineTypeStates();
    ApplyLineHints();
}

void TdmVorx52::ApplyLineTypeStates() {
    const bool engineering = cdsBody1TJC01->AsString() == "1";
    if (TfrmDouble* form = DocForm())
        form->DocumentFields = engineering ? AnsiString() : AnsiString("cdsBody1:TJ004");
    SetReadOnly({cdsBody1TJ007, cdsBody1TJ011, cdsBody1TJ012, cdsBody1TJ023, cdsBody1TJ024},
                engineering);
    if (engineering)
        cdsBody1TJ034->SetReadOnly(true);
}

void TdmVorx52::ApplyLineHints() {
    auto* memo = dynamic_cast<TCustomMemo*>(FormPart("MemoHint"));
    const auto line = [memo](THintLine n) {
        return memo && n < memo->Lines()->Count() ? memo->Lines()->Strings(n) : AnsiString();
    };
    const auto hint = [this](const char* name, const AnsiString& text) {
        if (auto* editor = dynamic_cast<TControl*>(FormPart(name)))
            editor->SetHint(text);
    };
    if (cdsBody1TJC01->AsString() != "2") {
        hint("cboTJ004", line(HintEngItem) + "->" + line(HintReceipt));
        hint("cboTJ007", "");
        hint("cboTJ029G", "");
        hint("cboTJ047G", "");
        return;
    }
    hint("cboTJ004", line(HintItem) + "->" + line(HintItemSupplier) + "->" + line(HintReceipt) +
                         "->" + line(HintItemAttr));
    hint("cboTJ007", line(HintUnit));
    hint("cboTJ029G", line(HintProject));
    hint("cboTJ047G", line(HintUnit));
}

void TdmVorx52::cdsBody1TJ035Validate(TField*) {
    ApplyPackingStates(true);
    if (cdsBody1TJ035->AsString() != "2") {
        cdsBody1TJC02->SetReadOnly(false);
        return;
    }
    SetFieldValue(cdsBody1TJC02, "0", false);
    cdsBody1TJC02->SetReadOnly(true);
}

void TdmVorx52::ApplyItemEditStates() {
    const bool fixedName =
        cdsBody1MB066C->AsString() == "N" && !cdsBody1TJ004C1->AsString().empty();
    SetReadOnly({cdsBody1TJ005, cdsBody1TJ006}, fixedName);
    cdsBody1TJ009->SetReadOnly(cdsBody1TJ035->AsString() == "2");
}

// ---- Warehouse, location, lot and dates ----

void TdmVorx52::cdsBody1TJ011Validate(TField*) {
    if (!Flags().HandlersOn)
        return;
    const Variant warehouse = VarArrayOf({cdsBody1TJ011->AsString()});
    if (!cdsBody1TJ004C1->AsString().empty())
        LookupAndFill(cdsBody1TJ011, "CMSMC", "01", "TJ011C1", warehouse, "E");
    else if (!LookupAndFill(cdsBody1TJ011, "CMSMC", "01", "TJ011C1", warehouse, "N"))
        Clear({cdsBody1TJ011C1});
    FillDefaultLocation();
}

void TdmVorx52::FillDefaultLocation() {
    if (SysParam("SYS093") == "N") {
        SetFieldValue(cdsBody1TJ046, NoLocationsInUse, false);
        return;
    }
    Clear({cdsBody1TJ046});
    LookupAndFill(cdsBody1TJ011, "INVMC", "01", ",,,,,,,,,,,,TJ046",
                  VarArrayOf({cdsBody1TJ004->AsString(), cdsBody1TJ011->AsString()}), "N");
    if (cdsBody1TJ046->AsString().empty())
        SetFieldValue(cdsBody1TJ046, NoLocation, false);
}

void TdmVorx52::cdsBody1TJ011CValidate(TField*) {
    if (!cdsBody1TJ011C->AsString().empty())
        SetFieldValue(cdsBody1TJ011, cdsBody1TJ011C->AsString(), false);
}

void TdmVorx52::cdsBody1TJ046Validate(TField*) {
    const AnsiString location = cdsBody1TJ046->AsString();
    // Neither "no location" nor "locations switched off" names a location to look up.
    if (cdsBody1TJ011->AsString().empty() || location == NoLocation || location == NoLocationsInUse)
        return;
    LookupAndFill(cdsBody1TJ046, "CMSNI", "02", "",
                  VarArrayOf({cdsBody1TJ011->AsString(), location}), "E");
}

void TdmVorx52::RefuseSerialLot() {
    if (!cdsFoot || !cdsFoot->Active())
        return;
    const TControlsDisabled controls(cdsFoot);
    for (cdsFoot->First(); !cdsFoot->Eof(); cdsFoot->Next()) {
        TLookupRow serial;
        LookupRow(cdsBody1TJ012, "PSMMA", "05",
                  VarArrayOf({cdsFootMB004->AsString(), cdsBody1TJ004->AsString()}), serial);
        if (!HasColumns(serial))
            continue;
        Broker->ShowMsg("E", "201015", {AnsiString()});
        const AnsiString accepted = cdsBody1OLDTJ012->AsString();
        SetFieldValueNoValidate(cdsBody1TJ012, accepted, false);
        ShowInEditor("cboTJ012", accepted);
        Abort();
    }
}

void TdmVorx52::cdsBody1TJ012Validate(TField*) {
    RefuseSerialLot();
    if (cdsBody1TJ012->AsString().empty()) {
        Clear({cdsBody1TJ044});
        return;
    }
    if (!Flags().HandlersOn)
        return;
    if (cdsBody1TJC01->AsString() == "2" && cdsBody1TJ012->AsString() != NoLot) {
        TLookupRow lot;
        LookupRow(cdsBody1TJ012, "INVME", "01",
                  VarArrayOf({cdsBody1TJ004->AsString(), cdsBody1TJ012->AsString()}), lot);
        if (HasColumns(lot))
            SetFieldValue(cdsBody1TJ044, Col(lot, 7), false);
        else
            Broker->ShowMsg("W", "100007", {AnsiString()});
    }
    SetFieldValueNoValidate(cdsBody1OLDTJ012, cdsBody1TJ012->AsString(), false);
}

void TdmVorx52::ApplyLotStates() {
    const AnsiString kind = cdsBody1MB022C->AsString();
    const bool managed =
        !kind.empty() && AnsiString(LotManagedKinds).find(kind) != AnsiString::npos;
    SetReadOnly({cdsBody1TJ012, cdsBody1TJ044}, !managed);
    if (Flags().LotReadOnlyInLayout)
        cdsBody1TJ012->SetReadOnly(true);
    if (Flags().LotNoteReadOnlyInLayout)
        cdsBody1TJ044->SetReadOnly(true);
}

void TdmVorx52::cdsBody1MB022CValidate(TField*) {
    ApplyLotStates();
}

void TdmVorx52::cdsBody1TJ038Validate(TField* Sender) {
    DateFieldValidate(Sender);
    const AnsiString produced = cdsBody1TJ038->AsString();
    if (cdsBody1TJC01->AsString() == "1" || produced.empty())
        return;
    TLookupRow item;
    const bool found =
        LookupRow(cdsBody1TJ004, "INVMB", "03", VarArrayOf({cdsBody1TJ004->AsString()}), item);
    const AnsiString unit = HasColumns(item) ? Col(item, 72) : AnsiString(found ? "1" : "");
    const char* part = ShelfLifeUnit(unit);
    SetFieldValue(cdsBody1TJ042,
                  IncDate8(produced, part, StrToIntDef(cdsBody1TJ042C->AsString(), 0)), false);
    SetFieldValue(cdsBody1TJ043,
                  IncDate8(produced, part, StrToIntDef(cdsBody1TJ043C->AsString(), 0)), false);
}

// ---- Receipt and order references ----

void TdmVorx52::cdsBody1TJ013Validate(TField*) {
    Clear({cdsBody1TJ014});
}

void TdmVorx52::cdsBody1TJ014Validate(TField*) {
    Clear({cdsBody1TJ015});
}

void TdmVorx52::cdsBody1TJ016Validate(TField*) {
    Clear({cdsBody1TJ017});
}

void TdmVorx52::cdsBody1TJ017Validate(TField*) {
    Clear({cdsBody1TJ018});
}

void TdmVorx52::cdsBody1TJ015Validate(TField*) {
    TField* const receipt[] = {cdsBody1TJ013, cdsBody1TJ014, cdsBody1TJ015};
    if (!AllFilled({receipt[0], receipt[1], receipt[2]}))
        return;
    const THandlersSwitch handlers(Flags().HandlersOn, false);
    const TPickupMark mark(cdsBody1TJ015);
    const bool underFlow = !Trim(cdsMainTI035->AsString()).empty();
    TLookupRow line;
    LookupRow(
        cdsBody1TJ015, "PURTH", underFlow ? "19" : "18",
        VarArrayOf({cdsMainTI004->AsString(), cdsMainTI006->AsString(), cdsMainTI014->AsString(),
                    cdsMainTI008->AsString(), cdsMainTI009->AsString(), cdsBody1TJ013->AsString(),
                    cdsBody1TJ014->AsString(), cdsBody1TJ015->AsString(), LineProject()}),
        line);
    if (!HasColumns(line))
        RefuseValue("100061", {AnsiString()});
    TakeReceiptLine(line, underFlow);
    if (cdsBody1TJ034->AsString().empty())
        SetFieldValue(cdsBody1TJ024, "0", false);
    ApplyPackingStates(true);
    ComputeLineTax();
    if (AllFilled({receipt[0], receipt[1], receipt[2]}) &&
        cdsMainTI014->AsString() < cdsBody1TH014C->AsString())
        RefuseValue("100287", {AnsiString()});
    ApplyItemEditStates();
}

void TdmVorx52::TakeReceiptLine(const TLookupRow& Receipt, bool UnderFlow) {
    const std::span<const TReceiptColumn> columns =
        UnderFlow ? std::span<const TReceiptColumn>(FlowReceiptColumns)
                  : std::span<const TReceiptColumn>(ReceiptColumns);
    for (const TReceiptColumn& c : columns) {
        TField* field = cdsBody1->FieldByName(c.Field);
        if (c.NoRule)
            SetFieldValueNoValidate(field, Col(Receipt, c.Column), false);
        else
            SetFieldValue(field, Col(Receipt, c.Column), false);
        // The quantity taken over from the receipt line.
        if (field == cdsBody1TJ024)
            SetFieldValue(cdsBody1TJ009C, FloatToStr(cdsBody1TJ009->AsFloat()), false);
    }
}

void TdmVorx52::cdsBody1TJ018Validate(TField*) {
    if (!Flags().HandlersOn || !AllFilled({cdsBody1TJ016, cdsBody1TJ017, cdsBody1TJ018}))
        return;
    const AnsiString project = LineProject();
    if (AllFilled({cdsBody1TJ013, cdsBody1TJ014, cdsBody1TJ015}) &&
        !LookupAndFill(cdsBody1TJ018, "PURTH", "20", "",
                       VarArrayOf({cdsBody1TJ013->AsString(), cdsBody1TJ014->AsString(),
                                   cdsBody1TJ015->AsString(), cdsBody1TJ016->AsString(),
                                   cdsBody1TJ017->AsString(), cdsBody1TJ018->AsString(), project}),
                       "N"))
        RefuseValue("100066", {AnsiString()});
    TLookupRow order;
    LookupRow(cdsBody1TJ018, "PURTD", "19",
              VarArrayOf({cdsBody1TJ016->AsString(), cdsBody1TJ017->AsString(),
                          cdsBody1TJ018->AsString(), cdsMainTI004->AsString(),
                          cdsMainTI006->AsString(), cdsMainTI009->AsString(), project}),
              order);
    if (!HasColumns(order))
        RefuseValue("100036", {AnsiString()});
    TakeOrderLine(order);
}

void TdmVorx52::TakeOrderWarehouse(const AnsiString& Warehouse) {
    const THandlersSwitch handlers(Flags().HandlersOn, false);
    SetFieldValue(cdsBody1TJ011, Warehouse, false);
    Clear({cdsBody1TJ011C1});
    LookupAndFill(cdsBody1TJ011, "CMSMC", "01", "TJ011C1", VarArrayOf({Warehouse}), "N");
    FillDefaultLocation();
}

AnsiString TdmVorx52::OrderPricingQty(const TLookupRow& Order) {
    const AnsiString unitMode = SysParam("SYS024");
    if (!((unitMode == "1" || unitMode == "3") && SysParam("SYS070") == "Y"))
        return FloatToStr(cdsBody1TJ009->AsFloat());
    double ordered = 0, quantity = 0, pricing = 0;
    if (!TryStrToFloat(Trim(Col(Order, 6)), ordered) || CompareFloat(ordered, 0) == 0 ||
        !TryStrToFloat(Trim(Col(Order, 5)), quantity) ||
        !TryStrToFloat(Trim(Col(Order, 39)), pricing))
        return "0";
    return FloatToStr(quantity / ordered * pricing);
}

void TdmVorx52::TakeOrderLine(const TLookupRow& Order) {
    const auto put = [&Order](TField* Field, int Column) {
        SetFieldValue(Field, Col(Order, Column), false);
    };
    put(cdsBody1TJC01, 37);
    put(cdsBody1TJ004, 1);
    put(cdsBody1TJ005, 2);
    put(cdsBody1TJ006, 3);
    TakeOrderWarehouse(Col(Order, 4));
    put(cdsBody1TJ007, 7);
    put(cdsBody1TJ009, 5);
    put(cdsBody1TJ047, 38);
    SetFieldValueNoValidate(cdsBody1TJ048, OrderPricingQty(Order), false);
    put(cdsBody1TJ049, 36);
    put(cdsBody1TJC02, 40);
    const double quantity = cdsBody1TJ009->AsFloat();
    const double gifts = cdsBody1TJC02->AsFloat();
    double stock = quantity + gifts;
    if (cdsBody1TJC01->AsString() == "2") {
        Variant sum;
        Broker->GetCounter("QtyAdd", VarArrayOf({cdsBody1TJ004->AsString(), quantity, gifts}), sum);
        double added = 0;
        stock = TryStrToFloat(Trim(VarToStr(sum)), added) ? added : 0;
        stock = ConvertLineQty(cdsBody1TJ007->AsString(), cdsBody1TJ049->AsString(), stock);
    }
    SetFieldValue(cdsBody1TJ022, FloatToStr(stock), false);
    put(cdsBody1TJ008, 8);
    put(cdsBody1TD016C, 11);
    put(cdsBody1TJ023, 14);
    put(cdsBody1TJ029, 22);
    put(cdsBody1TJ004C1, 23);
    put(cdsBody1TJ034, 27);
    put(cdsBody1TJ039, 31);
    put(cdsBody1TJ040, 32);
    put(cdsBody1TJ041, 33);
    if (cdsBody1TJ034->AsString().empty())
        SetFieldValue(cdsBody1TJ024, "0", false);
    ApplyPackingStates(true);
    LookupAndFill(cdsBody1TJ011, "CMSMC", "01", "TJ011C1", VarArrayOf({cdsBody1TJ011->AsString()}),
                  "N");
    ComputeLineAmount();
}

// ---- Line scroll ----

void TdmVorx52::UpdateMoneyButton() {
    auto* button = dynamic_cast<TControl*>(FormPart("btnMoney"));
    if (!button)
        return;
    IDataModuleOwner* owner = OwnerForm();
    const bool browsing = !owner || owner->GetEditState() == 0;
    button->SetEnabled(browsing && !cdsBody1TJ001->AsString().empty() &&
                       !cdsBody1TJ008->ReadOnly() && cdsBody1TJ008->Visible() &&
                       button->Enabled() && cdsBody1TJ020->AsString() == "Y" &&
                       cdsMainTI001C2->AsString() != "29");
}

void TdmVorx52::cdsBody1AfterScroll(TDataSet* DataSet) {
    TdmDouble::cdsBody1AfterScroll(DataSet);
    // The line's field states reach the controls once, when they are all decided.
    const TFieldChangesHeld fieldChanges(cdsBody1);
    IDataModuleOwner* owner = OwnerForm();
    if (owner && owner->GetEditState() != 0) {
        cdsBody1TJ007->SetReadOnly(Flags().UnitReadOnlyInLayout);
        cdsBody1TJ023->SetReadOnly(false);
        if (SysParam("SYS024") == "2" && !cdsBody1TJ004C1->AsString().empty())
            SetReadOnly({cdsBody1TJ007, cdsBody1TJ023}, true);
        ApplyItemEditStates();
        ApplyPackingStates(false);
    }
    UpdateMoneyButton();
    const bool formal = cdsBody1TJC01->AsString() == "2";
    const bool datesLocked = !formal || cdsBody1TJ004C5->AsString() == "N";
    SetReadOnly({cdsBody1TJ038, cdsBody1TJ042, cdsBody1TJ043}, datesLocked);
    ApplyLotStates();
    // Decided last: the line type's own states win over the ones above.
    ApplyLineTypeStates();
    ApplyLineHints();
}

// ============================================================================
// Quantities, units, prices, amounts, taxes, totals and line save checks
// ============================================================================

namespace {

// A number the server answered; false for anything that does not read as one.
bool ServerNumber(const Variant& Answer, double& Value) {
    if (VarIsEmptyOrNull(Answer) || VarIsArray(Answer))
        return false;
    return TryStrToFloat(Trim(VarToStr(Answer)), Value);
}

// `Value` with `Decimals` decimals through the "%0.<n>f" text, read back; decimals below 0
// are not known yet and leave the value as it is.
double FormattedValue(int Decimals, double Value) {
    if (Decimals < 0)
        return Value;
    return StrToFloat(Format("%0.*f", {Decimals, Value}));
}

bool IsEditing(const TDataSet* DataSet) {
    return DataSet->State() == dsEdit || DataSet->State() == dsInsert;
}

// The dataset's current row, gone back to when the guard ends; an edit the walk left
// open is cancelled first.
class [[nodiscard]] TRowKept {
public:
    explicit TRowKept(TDataSet* DataSet) : ds_(DataSet), mark_(DataSet->GetBookmark()) {}
    ~TRowKept() {
        try {
            if (IsEditing(ds_))
                ds_->Cancel();
            if (ds_->BookmarkValid(mark_))
                ds_->GotoBookmark(mark_);
        } catch (const Exception&) {
            // The row went away meanwhile: the cursor stays where the walk left it.
        }
    }
    TRowKept(const TRowKept&) = delete;
    TRowKept& operator=(const TRowKept&) = delete;

private:
    TDataSet* ds_;
    TBookmark mark_;
};

// The amount rule's state (`LastAmount`, `AmountTyped`) back to 0 on every exit.
class [[nodiscard]] TResetOnExit {
public:
    explicit TResetOnExit(std::function<void()> Reset) : reset_(std::move(Reset)) {}
    ~TResetOnExit() { reset_(); }
    TResetOnExit(const TResetOnExit&) = delete;
    TResetOnExit& operator=(const TResetOnExit&) = delete;

private:
    std::function<void()> reset_;
};

// QuantityCascadeOn is saved and restored the same way as HandlersOn.
using TCascadeSwitch = THandlersSwitch;

} // namespace

// ---- Server functions of the line ----

bool TdmVorx52::IsFormalLine() const {
    return cdsBody1TJC01->AsString() == "2";
}

bool TdmVorx52::SeparatePricingUnit() const {
    const AnsiString mode = SysParam("SYS024");
    return (mode == "1" || mode == "3") && SysParam("SYS070") == "Y";
}

double TdmVorx52::ServerQtyAdd(double First, double Second) {
    Variant answer;
    Broker->GetCounter("QtyAdd", VarArrayOf({cdsBody1TJ004->AsString(), First, Second}), answer);
    double sum = 0;
    // A server that answers no number leaves the plain sum.
    return ServerNumber(answer, sum) ? sum : First + Second;
}

double TdmVorx52::ServerQtyDToS(double Qty, const AnsiString& Unit) {
    Variant answer;
    Broker->GetCounter("QtyDTos", VarArrayOf({cdsBody1TJ004->AsString(), Qty, 0, Unit, Unit}),
                       answer);
    double plain = 0;
    return ServerNumber(answer, plain) ? plain : 0;
}

bool TdmVorx52::ServerUnitConvert(double Qty, const AnsiString& FromUnit, const AnsiString& ToUnit,
                                  double& Converted) {
    Variant answer;
    try {
        Broker->GetCounter("UnitConvert",
                           VarArrayOf({cdsBody1TJ004->AsString(), Qty, FromUnit, ToUnit}), answer);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        WriteAlertLog("Vorx52Qty", "UnitConvert: " + e.Message(), "D");
        return false;
    }
    if (!VarIsArray(answer) || VarArrayHighBound(answer, 1) < VarArrayLowBound(answer, 1))
        return false;
    return ServerNumber(answer[VarArrayLowBound(answer, 1)], Converted);
}

double TdmVorx52::PricingQty() {
    if (SysParam("SYS024") == "2" && IsFormalLine())
        return ServerQtyDToS(cdsBody1TJ048->AsFloat(), cdsBody1TJ047->AsString());
    return cdsBody1TJ048->AsFloat();
}

void TdmVorx52::WriteNumber(TField* Field, double Value) {
    SetFieldValue(Field, NumberText(Value), true);
}

void TdmVorx52::RedrawBodyGrid() {
    if (TfrmDouble* form = DocForm())
        if (TCustomDBGrid* grid = form->GetBodyGrid())
            grid->Invalidate();
}

// ---- Amount, tax and totals ----

void TdmVorx52::ComputeLineAmount() {
    // Also when the amount rule is off: LastAmount lives only until TJ010 is written.
    const TResetOnExit reset([this] { LastAmount = 0; });
    LastAmount = cdsBody1TJ008->AsFloat() * PricingQty();
    SetFieldValue(cdsBody1TJ010, NumberText(LastAmount), true);
}

Variant TdmVorx52::TaxArgs() {
    return VarArrayOf({cdsMainTI006->AsString(), SysParam("SYS003"), cdsMainTI027->AsString(),
                       cdsMainTI009->AsString(), cdsMainTI007->AsString(),
                       GetFieldDecimals("TI011"), GetFieldDecimals("TJ032"),
                       cdsBody1TJ010->AsFloat(), PricingQty(), cdsBody1TJ008->AsFloat()});
}

void TdmVorx52::ComputeLineTax() {
    AnsiString failure;
    const bool onGross = OneOf(cdsMainTI008->AsString(), "TWA") && cdsMainTI009->AsString() == "1";
    const Variant split =
        onGross ? CalcTaxAmountsOnGross(TaxArgs(), failure) : CalcTaxAmounts(TaxArgs(), failure);
    if (!VarIsArray(split)) {
        // The line keeps its tax fields; what failed goes to the log.
        WriteAlertLog("Vorx52Tax",
                      "Tax split of line " + cdsBody1TJ003->AsString() + ": " + failure, "D");
        return;
    }
    const int low = VarArrayLowBound(split, 1);
    SetFieldValue(cdsBody1TJ030, VarToStr(split[low]), true);
    SetFieldValue(cdsBody1TJ031, VarToStr(split[low + 1]), true);
    SetFieldValue(cdsBody1TJ033, VarToStr(split[low + 3]), true);
    SetFieldValue(cdsBody1TJ032, VarToStr(split[low + 2]), true);
}

void TdmVorx52::RecomputeAllLines() {
    if (!cdsBody1->Active())
        return;
    if (IsEditing(cdsBody1))
        cdsBody1->Post();
    {
        const TControlsDisabled controls(cdsBody1);
        {
            const TSourceEventsOff events(dsBody1);
            const TRowKept row(cdsBody1);
            RecomputeEveryLineTax();
        }
        RecountBodyTotals();
        UpdateHeadTotals();
    }
    UpdateHeadTotals();
    if (cdsMain->State() == dsBrowse)
        cdsMain->Edit();
}

void TdmVorx52::RecomputeEveryLineTax() {
    for (cdsBody1->First(); !cdsBody1->Eof(); cdsBody1->Next()) {
        cdsBody1->Edit();
        ComputeLineTax();
        cdsBody1->Post();
    }
}

void TdmVorx52::UpdateHeadTotals() {
    if (!cdsMain->Active() || !cdsBody1->Active())
        return;
    TdmDouble::UpdateHeadTotals();
    const int quantityDecimals = SysParam("SYS024") == "2" ? -2 : -1;
    // One pass over the lines for all six sums.
    SetHeadTotals(
        {cdsMainTI011, cdsMainTI015, cdsMainTI028, cdsMainTI029, cdsMainTI022, cdsMainTI031},
        {"TJ030", "TJ031", "TJ032", "TJ033", "TJ009", "TJ024"},
        {-1, -1, -1, -1, quantityDecimals, -1}, {"", "", "", "", "", ""});
    SetFieldValue(cdsMainTI011C, NumberText(cdsMainTI011->AsFloat() + cdsMainTI015->AsFloat()),
                  true);
    SetFieldValue(cdsMainTI029C, NumberText(cdsMainTI028->AsFloat() + cdsMainTI029->AsFloat()),
                  true);
}

// ---- Packing, conversion and sums ----

void TdmVorx52::ApplyPackingStates(bool Reset) {
    const bool allowance = cdsBody1TJ035->AsString() == "2";
    const bool noPacking = allowance || cdsBody1TJ034->AsString().empty();
    cdsBody1TJ024->SetReadOnly(noPacking);
    cdsBody1TJ009->SetReadOnly(allowance);
    if (!Reset || !IsEditing(cdsBody1))
        return;
    if (noPacking)
        SetFieldValue(cdsBody1TJ024, "0", true);
    if (!allowance)
        return;
    // A price allowance carries no quantity.
    SetFieldValue(cdsBody1TJ009, "0", true);
    SetFieldValue(cdsBody1TJ022, "0", true);
    SetFieldValue(cdsBody1TJ048, "0", true);
}

double TdmVorx52::ConvertLineQty(const AnsiString& FromUnit, const AnsiString& ToUnit, double Qty) {
    if (SysParam("SYS024") == "2" || CompareFloat(Qty, 0) == 0 || FromUnit == ToUnit ||
        FromUnit.empty())
        return Qty;
    double converted = 0;
    return ServerUnitConvert(Qty, FromUnit, ToUnit, converted) ? converted : Qty;
}

double TdmVorx52::SumQty(const std::vector<double>& Values) {
    if (SysParam("SYS024") != "2") {
        double sum = 0;
        for (double v : Values)
            sum += v;
        return sum;
    }
    AnsiString list;
    for (std::size_t i = 0; i < Values.size(); ++i)
        list += (i ? "," : "") + NumberText(Values[i]);
    if (Trim(list).empty())
        return 0;
    Variant answer;
    Broker->GetCounter("QtyAdd", VarArrayOf({cdsBody1TJ004->AsString(), 0, 0, list}), answer);
    double sum = 0;
    return ServerNumber(answer, sum) ? sum : 0;
}

// ---- Quantity, unit and packing rules ----

void TdmVorx52::WriteStockQty() {
    const double quantity = cdsBody1TJ009->AsFloat();
    const double gifts = cdsBody1TJC02->AsFloat();
    if (!IsFormalLine()) {
        WriteNumber(cdsBody1TJ022, quantity + gifts);
        return;
    }
    WriteNumber(cdsBody1TJ022, ConvertLineQty(cdsBody1TJ007->AsString(), cdsBody1TJ049->AsString(),
                                              ServerQtyAdd(quantity, gifts)));
}

void TdmVorx52::WritePieces() {
    const double perPiece = cdsBody1TJ039->AsFloat();
    double quantity = cdsBody1TJ009->AsFloat();
    try {
        Variant answer;
        Broker->GetCounter("QtyDTos",
                           VarArrayOf({cdsBody1TJ004->AsString(), quantity, 0,
                                       cdsBody1TJ007->AsString(), cdsBody1TJ007->AsString()}),
                           answer);
        ServerNumber(answer, quantity);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        // The pieces follow the plain quantity.
        WriteAlertLog("Vorx52Qty", "QtyDTos: " + e.Message(), "D");
    }
    if (CompareFloat(perPiece, 0) == 0)
        return;
    // Decimals below 0 are not known: the pieces stay unrounded.
    const int decimals = StrToIntDef(Trim(PieceDecimals), 0);
    const double pieces = quantity / perPiece;
    WriteNumber(cdsBody1TJ040, decimals < 0 ? pieces : RoundFloat(decimals, pieces));
}

bool TdmVorx52::PackingCoupled(const char* Direction) const {
    return SysParam("SYS024") == "3" && !cdsBody1TJ034->AsString().empty() &&
           cdsBody1MB091C->AsString() == Direction;
}

void TdmVorx52::PackingFromQuantity() {
    double packing = 0;
    if (ServerUnitConvert(cdsBody1TJ009->AsFloat(), cdsBody1TJ007->AsString(),
                          cdsBody1TJ034->AsString(), packing))
        WriteNumber(cdsBody1TJ024, packing);
}

void TdmVorx52::QuantityFromPacking() {
    double quantity = 0;
    if (ServerUnitConvert(cdsBody1TJ024->AsFloat(), cdsBody1TJ034->AsString(),
                          cdsBody1TJ007->AsString(), quantity))
        WriteNumber(cdsBody1TJ009, quantity);
}

void TdmVorx52::CheckConvertibleUnit(TField* Unit, const AnsiString& Label) {
    if (!LookupAndFill(Unit, "INVMD", "01", "",
                       VarArrayOf({cdsBody1TJ004->AsString(), Unit->AsString()}), "N"))
        RefuseValue("100026", {Label});
}

void TdmVorx52::cdsBody1TJ009Validate(TField*) {
    TVorx52FormFlags& flags = Flags();
    if (!flags.HandlersOn)
        return;
    if (!IsFormalLine()) {
        WriteNumber(cdsBody1TJ048, cdsBody1TJ009->AsFloat());
        WriteNumber(cdsBody1TJ022,
                    ConvertLineQty(cdsBody1TJ007->AsString(), cdsBody1TJ049->AsString(),
                                   cdsBody1TJ009->AsFloat() + cdsBody1TJC02->AsFloat()));
        return;
    }
    {
        // The server's normal form of the quantity, written without running this rule again.
        const THandlersSwitch off(flags.HandlersOn, false);
        WriteNumber(cdsBody1TJ009, ServerQtyAdd(cdsBody1TJ009->AsFloat(), 0));
    }
    CheckReturnCeilings();
    WriteStockQty();
    if (SeparatePricingUnit() && !cdsBody1TJ047->AsString().empty())
        WriteNumber(cdsBody1TJ048,
                    ConvertLineQty(cdsBody1TJ007->AsString(), cdsBody1TJ047->AsString(),
                                   cdsBody1TJ009->AsFloat()));
    else
        WriteNumber(cdsBody1TJ048, cdsBody1TJ009->AsFloat());
    if (flags.QuantityCascadeOn && PackingCoupled("Y")) {
        const TCascadeSwitch cascade(flags.QuantityCascadeOn, false);
        PackingFromQuantity();
    }
    if (flags.QuantityCascadeOn &&
        (cdsBody1TJ034->AsString().empty() || cdsBody1TJ035->AsString() == "2")) {
        const TCascadeSwitch cascade(flags.QuantityCascadeOn, false);
        SetFieldValue(cdsBody1TJ024, "0", true);
    }
    ComputeLineAmount();
    RedrawBodyGrid();
    WritePieces();
}

void TdmVorx52::cdsBody1TJ007Validate(TField*) {
    TVorx52FormFlags& flags = Flags();
    if (!flags.HandlersOn || cdsBody1TJC01->AsString() == "1")
        return;
    const bool found = LookupAndFill(cdsBody1TJ004, "INVMB", "01", ",,TJ007C",
                                     VarArrayOf({cdsBody1TJ004->AsString()}), "N");
    if (found && cdsBody1TJ007->AsString() != cdsBody1TJ007C->AsString())
        CheckConvertibleUnit(cdsBody1TJ007, AnsiString());
    {
        const TCascadeSwitch cascade(flags.QuantityCascadeOn, false);
        if (PackingCoupled("Y"))
            PackingFromQuantity();
        else if (PackingCoupled("y"))
            QuantityFromPacking();
    }
    ApplyPackingStates(true);
    WriteStockQty();
    if (SeparatePricingUnit())
        WriteNumber(cdsBody1TJ048,
                    ConvertLineQty(cdsBody1TJ007->AsString(), cdsBody1TJ047->AsString(),
                                   cdsBody1TJ009->AsFloat()));
    else
        SetFieldValue(cdsBody1TJ047, cdsBody1TJ007->AsString(), false);
}

void TdmVorx52::cdsBody1TJ024Validate(TField*) {
    TVorx52FormFlags& flags = Flags();
    if (!flags.QuantityCascadeOn || !PackingCoupled("y"))
        return;
    {
        const TCascadeSwitch cascade(flags.QuantityCascadeOn, false);
        QuantityFromPacking();
    }
    RedrawBodyGrid();
}

void TdmVorx52::cdsBody1TJ034Validate(TField*) {
    ApplyPackingStates(true);
}

// ---- Pricing quantity, pricing unit, price and amount rules ----

bool TdmVorx52::HasOrderOrReceiptRef() const {
    return AllFilled({cdsBody1TJ016, cdsBody1TJ017, cdsBody1TJ018}) ||
           AllFilled({cdsBody1TJ013, cdsBody1TJ014, cdsBody1TJ015});
}

void TdmVorx52::WriteSupplierPrice() {
    if (const AnsiString price = SupplierPriceText(); !price.empty())
        SetFieldValue(cdsBody1TJ008, price, true);
}

void TdmVorx52::cdsBody1TJ048Validate(TField*) {
    if (CompareFloat(cdsBody1TJ048->AsFloat(), 0) < 0)
        Broker->ShowMsg("W", "100002", {cdsBody1TJ048->DisplayLabel()});
    if (IsFormalLine() && !HasOrderOrReceiptRef()) {
        TLookupRow prices;
        LookupRow(cdsBody1TJ048, "PURMB", "03",
                  VarArrayOf({cdsBody1TJ004->AsString(), cdsMainTI004->AsString(),
                              cdsMainTI006->AsString(), cdsBody1TJ047->AsString(),
                              cdsMainTI014->AsString(), cdsMainTI014->AsString()}),
                  prices);
        // The supplier's price depends on the quantity.
        if (HasColumns(prices) && Col(prices, 2) == "Y")
            WriteSupplierPrice();
    }
    ComputeLineAmount();
}

void TdmVorx52::cdsBody1TJ047Validate(TField*) {
    if (cdsBody1TJ047->AsString().empty() || cdsBody1TJ004->AsString().empty() ||
        !Flags().HandlersOn)
        return;
    if (IsFormalLine()) {
        TLookupRow item;
        LookupRow(cdsBody1TJ047, "INVMB", "01", VarArrayOf({cdsBody1TJ004->AsString()}), item);
        if (HasColumns(item) && cdsBody1TJ047->AsString() != Col(item, 3))
            CheckConvertibleUnit(cdsBody1TJ047, cdsBody1TJ047->DisplayLabel());
        if (HasOrderOrReceiptRef()) {
            ComputeLineAmount();
            return;
        }
        WriteSupplierPrice();
    }
    ComputeLineAmount();
}

void TdmVorx52::cdsBody1TJ008Validate(TField*) {
    if (Flags().HandlersOn)
        ComputeLineAmount();
}

void TdmVorx52::cdsBody1TJ010Validate(TField*) {
    TVorx52FormFlags& flags = Flags();
    if (!flags.HandlersOn)
        return;
    {
        const THandlersSwitch off(flags.HandlersOn, false);
        const TResetOnExit reset([this, &flags] {
            flags.AmountTyped = false;
            LastAmount = 0;
        });
        const double quantity = PricingQty();
        if (CompareFloat(quantity, 0) != 0) {
            const double amount = flags.AmountTyped ? cdsBody1TJ010->AsFloat() : LastAmount;
            SetFieldValueNoValidate(cdsBody1TJ008, NumberText(amount / quantity), true);
            RedrawBodyGrid();
        }
    }
    ComputeLineTax();
}

// ---- Pieces and gifts ----

void TdmVorx52::cdsBody1TJ039Validate(TField* Sender) {
    if (CompareFloat(Sender->AsFloat(), 0) < 0)
        RefuseValue("100012", {Sender->DisplayLabel()});
    WritePieces();
}

void TdmVorx52::cdsBody1TJ040Validate(TField* Sender) {
    if (CompareFloat(Sender->AsFloat(), 0) < 0)
        RefuseValue("100012", {Sender->DisplayLabel()});
    // The header project stays open only while the document has no lines.
    EnableEditor("edTI046", SysParam("SYS180") == "Y" && cdsBody1->IsEmpty());
}

void TdmVorx52::cdsBody1TJC02Validate(TField* Sender) {
    if (CompareFloat(Sender->AsFloat(), 0) < 0)
        RefuseValue("100012", {Sender->DisplayLabel()});
    WriteStockQty();
}

void TdmVorx52::cdsBody1TJ022Validate(TField*) {}

// ---- Tax rules ----

void TdmVorx52::cdsBody1TJ031Validate(TField*) {
    if (cdsMainTI009->AsString() == "1")
        WriteNumber(cdsBody1TJ030, cdsBody1TJ010->AsFloat() - cdsBody1TJ031->AsFloat());
    if (cdsMainTI006->AsString() != SysParam("SYS003"))
        return;
    // A document in local currency: the local fields are the document's.
    WriteNumber(cdsBody1TJ032, cdsBody1TJ030->AsFloat());
    WriteNumber(cdsBody1TJ033, cdsBody1TJ031->AsFloat());
}

void TdmVorx52::cdsBody1TJ033Validate(TField*) {
    if (cdsMainTI009->AsString() != "1")
        return;
    const double local =
        cdsBody1TJ010->AsFloat() * cdsMainTI007->AsFloat() - cdsBody1TJ033->AsFloat();
    WriteNumber(cdsBody1TJ032, FormattedValue(GetFieldDecimals("TJ032"), local));
}

// ============================================================================
// Line save checks
// ============================================================================

namespace {

// The number a server function answered; false for anything that is no number.
bool AnswerNumber(const Variant& Answer, double& Value) {
    return !VarIsEmptyOrNull(Answer) && !VarIsArray(Answer) &&
           TryStrToFloat(Trim(VarToStr(Answer)), Value);
}

// Value rounded to Decimals; none known (a negative count) leaves it unrounded.
double RoundedTo(int Decimals, double Value) {
    return Decimals < 0 ? Value : RoundFloat(Decimals, Value);
}

// The receipt line's unit price, selected by the receipt line's key alone.
constexpr const char* ReceiptPriceSql =
    "SELECT TH018 FROM $$PURTH WHERE TH001 = ? AND TH002 = ? AND TH003 = ?";

} // namespace

void TdmVorx52::cdsBody1BeforePost(TDataSet* DataSet) {
    TdmDouble::cdsBody1BeforePost(DataSet);
    RefuseDuplicateReferences();
    CheckLinePrice();
    if (!Flags().LineCheckOn)
        return;
    CheckReturnCeilings();
    RefuseMissingProductionDate();
    RefuseOtherOrderItem();
}

void TdmVorx52::RefuseDuplicateReferences() {
    const auto labels = [](TField* A, TField* B, TField* C) {
        return A->DisplayLabel() + "+" + B->DisplayLabel() + "+" + C->DisplayLabel();
    };
    const bool received = AllFilled({cdsBody1TJ013, cdsBody1TJ014, cdsBody1TJ015});
    if (received && IsDuplicateBodyKey(cdsBody1TJ013, "TJ013+TJ014+TJ015"))
        Refuse("000002", labels(cdsBody1TJ013, cdsBody1TJ014, cdsBody1TJ015));
    const bool noReceipt = cdsBody1TJ013->AsString().empty() && cdsBody1TJ014->AsString().empty() &&
                           cdsBody1TJ015->AsString().empty();
    if (noReceipt && AllFilled({cdsBody1TJ016, cdsBody1TJ017, cdsBody1TJ018}) &&
        IsDuplicateBodyKey(cdsBody1TJ016, "TJ016+TJ017+TJ018"))
        Refuse("000002", labels(cdsBody1TJ016, cdsBody1TJ017, cdsBody1TJ018));
}

void TdmVorx52::CheckLinePrice() {
    const THandlersSwitch handlers(Flags().HandlersOn, false);
    NormaliseDualQuantities();
    double excess = 0;
    if (cdsBody1TJC01->AsString() != "2" || !PriceCeilingApplies(excess) || !PriceIsTested())
        return;
    const AnsiString price = SupplierPriceText();
    // No price known: nothing to hold the amount against.
    if (price.empty())
        return;
    const double ceiling =
        RoundedTo(GetFieldDecimals("TI011"), StrToFloat(price) * (1 + excess) * PriceCheckQty());
    if (CompareFloat(cdsBody1TJ010->AsFloat(), ceiling) > 0)
        Refuse("100344", "");
}

void TdmVorx52::NormaliseDualQuantities() {
    if (SysParam("SYS024") != "2" || CompareFloat(cdsBody1TJ009->AsFloat(), 0) == 0)
        return;
    Variant sum;
    double value = 0;
    Broker->GetCounter("QtyAdd",
                       VarArrayOf({cdsBody1TJ004->AsString(), cdsBody1TJ009->AsFloat(), 0}), sum);
    if (AnswerNumber(sum, value))
        SetFieldValue(cdsBody1TJ009, NumberText(value), false);
    SetFieldValueNoValidate(cdsBody1TJ048, NumberText(SumQty({cdsBody1TJ048->AsFloat(), 0})),
                            false);
}

double TdmVorx52::PriceCheckQty() {
    const double pricing = cdsBody1TJ048->AsFloat();
    if (SysParam("SYS024") != "2" || CompareFloat(cdsBody1TJ009->AsFloat(), 0) == 0)
        return pricing;
    const AnsiString unit = cdsBody1TJ047->AsString();
    Variant plain;
    double value = 0;
    Broker->GetCounter("QtyDTos", VarArrayOf({cdsBody1TJ004->AsString(), pricing, 0, unit, unit}),
                       plain);
    return AnswerNumber(plain, value) ? value : pricing;
}

bool TdmVorx52::PriceCeilingApplies(double& Excess) {
    TLookupRow item, docType;
    LookupRow(cdsBody1TJ004, "INVMB", "04", VarArrayOf({cdsBody1TJ004->AsString()}), item);
    if (!HasColumns(item) || Col(item, 8) != "Y")
        return false;
    LookupRow(cdsMainTI001, "CMSMQ", "14", VarArrayOf({cdsMainTI001->AsString()}), docType);
    if (!HasColumns(docType) || Col(docType, 3) != "Y")
        return false;
    Excess = NumberOf(Col(item, 9));
    return true;
}

bool TdmVorx52::PriceIsTested() {
    const double price = cdsBody1TJ008->AsFloat();
    const bool ordered = AllFilled({cdsBody1TJ016, cdsBody1TJ017, cdsBody1TJ018});
    const bool received = AllFilled({cdsBody1TJ013, cdsBody1TJ014, cdsBody1TJ015});
    double referenced = 0;
    if (ordered && OrderPrice(referenced) && CompareFloat(referenced, price) != 0)
        return true;
    if (received && ReceiptPrice(referenced) && CompareFloat(referenced, price) != 0)
        return true;
    // A referenced line's own price is not tested.
    return !ordered && !received;
}

bool TdmVorx52::OrderPrice(double& Price) {
    TLookupRow order;
    LookupRow(cdsBody1TJ018, "PURTD", "04",
              VarArrayOf({cdsBody1TJ016->AsString(), cdsBody1TJ017->AsString(),
                          cdsBody1TJ018->AsString()}),
              order);
    return HasColumns(order) && TryStrToFloat(Trim(Col(order, 8)), Price);
}

bool TdmVorx52::ReceiptPrice(double& Price) {
    const Variant key = VarArrayOf(
        {cdsBody1TJ013->AsString(), cdsBody1TJ014->AsString(), cdsBody1TJ015->AsString()});
    Variant rows;
    Broker->GetCounter("SimpleSql",
                       VarArrayOf({ReceiptPriceSql, "TH018", Broker->DBName, "N", key}), rows);
    if (!VarIsArray(rows) || VarArrayHighBound(rows, 1) < VarArrayLowBound(rows, 1))
        return false;
    const Variant first = rows[VarArrayLowBound(rows, 1)];
    if (!VarIsArray(first) || VarArrayHighBound(first, 1) < VarArrayLowBound(first, 1))
        return false;
    return AnswerNumber(first[VarArrayLowBound(first, 1)], Price);
}

void TdmVorx52::CheckReturnCeilings() {
    if (cdsBody1TJ004->AsString().empty())
        return;
    CheckReceiptCeiling();
    CheckOrderCeiling();
}

void TdmVorx52::CheckReceiptCeiling() {
    if (!AllFilled({cdsBody1TJ013, cdsBody1TJ014, cdsBody1TJ015}))
        return;
    const bool underFlow = !Trim(cdsMainTI035->AsString()).empty();
    TLookupRow line;
    LookupRow(
        cdsBody1TJ015, "PURTH", underFlow ? "13" : "01",
        VarArrayOf({cdsMainTI004->AsString(), cdsMainTI006->AsString(), cdsMainTI014->AsString(),
                    cdsMainTI008->AsString(), cdsMainTI009->AsString(), cdsBody1TJ013->AsString(),
                    cdsBody1TJ014->AsString(), cdsBody1TJ015->AsString()}),
        line);
    if (!HasColumns(line))
        return;
    const double left = ConvertCeilingQty(cdsBody1TJ004->AsString(), Col(line, 5),
                                          cdsBody1TJ007->AsString(), NumberOf(Col(line, 14)));
    if (CompareFloat(cdsBody1TJ009->AsFloat(), left) > 0)
        Refuse("100287", "");
    if (SysParam("SYS024") == "3" && !cdsBody1TJ034->AsString().empty() &&
        CompareFloat(cdsBody1TJ024->AsFloat(), NumberOf(Col(line, 26))) > 0)
        Refuse("200176", "");
}

void TdmVorx52::CheckOrderCeiling() {
    if (!AllFilled({cdsBody1TJ016, cdsBody1TJ017, cdsBody1TJ018}))
        return;
    const bool underFlow = !Trim(cdsMainTI035->AsString()).empty();
    TLookupRow line;
    LookupRow(
        cdsBody1TJ018, "PURTD", underFlow ? "09" : "03",
        VarArrayOf({cdsBody1TJ016->AsString(), cdsBody1TJ017->AsString(), cdsBody1TJ018->AsString(),
                    cdsMainTI004->AsString(), cdsMainTI006->AsString(), cdsMainTI009->AsString()}),
        line);
    if (!HasColumns(line))
        return;
    const double left = ConvertCeilingQty(cdsBody1TJ004->AsString(), Col(line, 7),
                                          cdsBody1TJ007->AsString(), NumberOf(Col(line, 5)));
    if (CompareFloat(cdsBody1TJ009->AsFloat(), left) > 0)
        Refuse("100016", "");
}

double TdmVorx52::ConvertCeilingQty(const AnsiString& Item, const AnsiString& FromUnit,
                                    const AnsiString& ToUnit, double Qty) {
    if (CompareFloat(Qty, 0) == 0)
        return Qty;
    double result = Qty;
    Variant answer;
    if (SysParam("SYS024") == "2" && !cdsBody1TJ023->AsString().empty()) {
        try {
            Broker->GetCounter("QtyDTos", VarArrayOf({Item, Qty, 0, FromUnit, ToUnit}), answer);
        } catch (const Exception&) {
            return Qty;
        }
        if (!AnswerNumber(answer, result))
            return Qty;
    }
    if (FromUnit == ToUnit)
        return result;
    try {
        Broker->GetCounter("UnitConvert", VarArrayOf({Item, Qty, FromUnit, ToUnit}), answer);
    } catch (const Exception&) {
        return result;
    }
    if (VarIsArray(answer) && VarArrayHighBound(answer, 1) >= VarArrayLowBound(answer, 1))
        AnswerNumber(answer[VarArrayLowBound(answer, 1)], result);
    return result;
}

void TdmVorx52::RefuseMissingProductionDate() {
    if (cdsBody1TJC01->AsString() == "2" && cdsBody1TJ004C5->AsString() == "Y" &&
        cdsBody1TJ038->AsString().empty())
        Refuse("200091", "");
}

void TdmVorx52::CheckLineStock() {
    Variant answer;
    Broker->GetCounter(
        "StockCheck",
        VarArrayOf({cdsBody1TJ004->AsString(), cdsBody1TJ011->AsString(),
                    NumberText(cdsBody1TJ022->AsFloat()), cdsBody1TJ049->AsString(), "N",
                    cdsBody1TJ012->AsString(), NumberText(cdsBody1TJ024->AsFloat()),
                    cdsBody1TJ046->AsString()}),
        answer);
    const AnsiString result = VarIsArray(answer) ? AnsiString() : VarToStr(answer);
    if (result != "E" && result != "W")
        return;
    // Only a warning: OK goes on with the save, any other answer aborts it.
    Broker->ShowMsg("W", SysParam("SYS024") == "3" ? "100091" : "100084", {AnsiString()});
}

} // namespace vorx
