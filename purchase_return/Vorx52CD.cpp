/*
 * Implements the data module behind the purchase-return document. Its dataset field members and
 * event handlers are registered under their own names, and two initialisers fill defaults into a
 * new cdsMain header record and into a new cdsBody1 line. InitNewRecord and InitBodyRecord each
 * run the TdmDouble step first, then read system parameters through Broker and write their
 * defaults with SetFieldValue, so their writes come after the base's. The line initialiser reads
 * TI009, TI027 and TI046 from the current header record, so the header must hold those values
 * before a line is inserted. Flags and DocForm reach the owner only through dynamic casts, and
 * Flags falls back to the module's own OwnFlags.
 */
#include "purchase_return/Vorx52CD.h"

#include "framework/DoubleCF.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "purchase_return/Vorx52CDRules.h"
#include "services/LibVCLs.h"

using namespace kv;

namespace vorx {

// Registers each dataset field member and each event handler under a string equal to the member's
// name. A string that differed from its member's name would register the member under that other
// name.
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
    // The cdsBody1 line fields, registered the same way as the cdsMain header fields above.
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
    // The cdsFoot fields; cdsFoot and dsFoot themselves are registered at the top of the list.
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
    // Handlers follow: first the datasets' scroll and post events, then the per-field Validate and
    // SetText handlers, each registered under the name of its member function.
    c.Method("cdsMainAfterScroll", &TdmVorx52::cdsMainAfterScroll);
    c.Method("cdsBody1AfterScroll", &TdmVorx52::cdsBody1AfterScroll);
    // Its definition at the end of this file has an empty body, so binding it to cdsBody1's
    // BeforeScroll adds no work.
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

// Returns the owner when the owner is a TVorx52FormFlags, otherwise this module's OwnFlags. The
// reference lives only as long as that owner or this module, so callers must not keep it past
// them.
TVorx52FormFlags& TdmVorx52::Flags() {
    auto* owned = dynamic_cast<TVorx52FormFlags*>(Owner());
    return owned ? *owned : OwnFlags;
}

// Returns the owning form when it is a TfrmDouble, or nullptr when it is not or there is no owner,
// so callers must check the result before use.
TfrmDouble* TdmVorx52::DocForm() const {
    return dynamic_cast<TfrmDouble*>(Owner());
}

// Fills defaults into a new header record after the base initialisation. Four system parameters
// are read once each. TI014 and TI005 are filled only when empty; every other default listed here
// is written unconditionally.
void TdmVorx52::InitNewRecord() {
    TdmDouble::InitNewRecord();
    // GetSysParam writes into these locals. An empty result means no lower bound for the date
    // check, "S" for TI008, an empty TI006 and no project default.
    AnsiString closing, regime, local, projects;
    Broker->GetSysParam("SYS011", closing);
    Broker->GetSysParam("SYS026", regime);
    Broker->GetSysParam("SYS003", local);
    Broker->GetSysParam("SYS180", projects);
    // The document date is filled only when empty, so a value already present, from the base step
    // or elsewhere, is kept.
    if (cdsMainTI014->AsString().empty()) {
        // RefreshToday runs before Today is read. If Today is still empty, the current date
        // formatted as yyyymmdd is used instead.
        RefreshToday();
        const AnsiString today = Today.empty() ? FormatDateTime("yyyymmdd", Date()) : Today;
        // A plain string comparison with the trimmed SYS011 value. For two eight-digit yyyymmdd
        // strings, string order equals date order, so a today earlier than that value leaves TI014
        // empty. An empty SYS011 value never blocks, because no string is less than the empty one.
        if (!(today < Trim(closing)))
            SetFieldValue(cdsMainTI014, today, false);
    }
    // TI008 becomes "2" only when SYS026 is exactly "1". Any other value, including an empty one,
    // gives "S".
    SetFieldValue(cdsMainTI008, regime == "1" ? "2" : "S", false);
    // TI005 is derived only when empty. If TI014 stayed empty, for example because the date check
    // blocked it, TI005 and TI005C are cleared together. Otherwise LookupField is called with
    // TI014 and the target list "TI005,TI005C".
    if (cdsMainTI005->AsString().empty()) {
        if (cdsMainTI014->AsString().empty()) {
            SetFieldValue(cdsMainTI005, "", false);
            SetFieldValue(cdsMainTI005C, "", false);
        } else {
            LookupField(cdsMainTI014, "CMSMB", "02", "TI005,TI005C", "N");
        }
    }
    // TI006 takes the SYS003 value as it is, even when that value is empty.
    SetFieldValue(cdsMainTI006, local, false);
    // These header flags get fixed defaults whatever the base step wrote into them.
    SetFieldValue(cdsMainTI020, "N", false);
    SetFieldValue(cdsMainTI019, "1", false);
    SetFieldValue(cdsMainTI013, "N", false);
    SetFieldValue(cdsMainTI024, "N", false);
    // TI027 starts at "0" and is the only header default written with the third argument true.
    // InitBodyRecord later copies TI027 into a new line's TJ041.
    SetFieldValue(cdsMainTI027, "0", true);
    SetFieldValue(cdsMainTI036, "N", false);
    SetFieldValue(cdsMainTI040, "N", false);
    // Only an exact "Y" sets TI046 to NoProject, and it goes through the NoValidate variant,
    // unlike every other default here. InitBodyRecord tests the same parameter against "N"
    // instead. So a value other than "Y" or "N" gives the header no project default, yet still
    // locks each line's TJ029 to the header's TI046.
    if (projects == "Y")
        SetFieldValueNoValidate(cdsMainTI046, NoProject, false);
}

// Fills defaults into a new cdsBody1 line after the base step. TJ041 and TJ029 are taken from the
// current cdsMain record, so they reflect the header as it stands when the line is inserted.
void TdmVorx52::InitBodyRecord() {
    TdmDouble::InitBodyRecord();
    // Fixed line flags: TJ020, TJ021, TJ028 and TJ056 start as "N", and TJ035 starts as "1".
    SetFieldValue(cdsBody1TJ020, "N", false);
    SetFieldValue(cdsBody1TJ021, "N", false);
    SetFieldValue(cdsBody1TJ028, "N", false);
    SetFieldValue(cdsBody1TJ035, "1", false);
    // TJ031 starts at "0" and, like TJ041 below, is written with the third argument true.
    SetFieldValue(cdsBody1TJ031, "0", true);
    // The first character of the header's TI009 decides TJ041. When OneOf accepts it against
    // "349", TJ041 is "0"; otherwise TJ041 copies TI027. For example, with TI027 "5", a TI009 of
    // "4x" gives "0" and "1x" gives "5". An empty TI009 skips substr and also gives "5".
    const AnsiString taxType = cdsMainTI009->AsString();
    const bool untaxed = !taxType.empty() && OneOf(taxType.substr(0, 1), "349");
    SetFieldValue(cdsBody1TJ041, untaxed ? AnsiString("0") : cdsMainTI027->AsString(), true);
    // A new line's TJ012 starts as NoLot, and TJC01 starts as "2".
    SetFieldValue(cdsBody1TJ012, NoLot, false);
    SetFieldValue(cdsBody1TJ056, "N", false);
    SetFieldValue(cdsBody1TJC01, "2", false);
    // SYS180 is read again here rather than kept from InitNewRecord.
    AnsiString projects;
    Broker->GetSysParam("SYS180", projects);
    // Only "N" makes TJ029 editable. Any other value, including an empty one, copies the header's
    // TI046 into TJ029 and makes it read-only. SetReadOnly changes the field object, not the
    // record, so the lock applies to every line until a later call with "N" lifts it.
    if (projects == "N") {
        cdsBody1TJ029->SetReadOnly(false);
    } else {
        // TI046 is read from the current header record at insert time. A later change to the
        // header's TI046 is not copied into lines that already exist.
        SetFieldValue(cdsBody1TJ029, cdsMainTI046->AsString(), false);
        cdsBody1TJ029->SetReadOnly(true);
    }
}

// Registered as cdsBody1's BeforeScroll handler; its body is empty, so scrolling between lines
// runs no code here.
void TdmVorx52::cdsBody1BeforeScroll(TDataSet*) {}

} // namespace vorx
