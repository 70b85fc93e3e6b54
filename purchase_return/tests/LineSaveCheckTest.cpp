// The checks a return line passes before it is posted: repeated receipt and order
// references, the return price ceiling, the quantities left on the referenced receipt
// and order lines, the packing ceiling, the production date and the order line's item,
// and the stock check the form's record check asks for. The document's first line is
// edited and posted against a scripted host.
#include "peers/db/Database.h"
#include "purchase_return/tests/Vorx52Fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace vorx;
using namespace vorxtest;
using kv::AnsiString;
using kv::VarArrayOf;
using kv::Variant;
using ::testing::HasSubstr;

namespace {

// Keys are written "type/number/line"; Receipt and OtherReceipt differ only in the line part, as
// do Order and OtherOrder, so a case can name the same document but another line.
constexpr const char* Receipt = "3401/20250310001/0001";
constexpr const char* OtherReceipt = "3401/20250310001/0002";
constexpr const char* Order = "3301/20250301001/0001";
constexpr const char* OtherOrder = "3301/20250301001/0002";

// An answer that makes a scripted server function raise.
const Variant Raises("raise");

// A lookup row of `count` columns, empty but for the given ones (numbered from 1).
Variant Row(int count, std::initializer_list<std::pair<int, Variant>> set) {
    // Every column starts as an empty string rather than an unassigned variant, and the pairs
    // overwrite by 1-based position, so `n` must lie in 1..count.
    std::vector<Variant> cols(static_cast<std::size_t>(count), Variant(""));
    for (const auto& [n, v] : set)
        cols[static_cast<std::size_t>(n - 1)] = v;
    return ArrayOf(cols);
}

// A scripted server function answering `answer`, or raising for Raises.
kvtest::ScriptedHost::CounterHandler Answering(Variant answer) {
    // The answer is captured by value, so the handler outlives the case that built it. Any string
    // answer equal to "raise" throws EOleError instead of being returned.
    return [answer](const Variant&, const Variant&) {
        if (kv::VarIsStr(answer) && kv::VarToStr(answer) == "raise")
            throw kv::EOleError("the server function failed");
        return answer;
    };
}

// Drives the first line of the fixture's document through posts. It uses standAloneHost, dialogs,
// form and dm from Vorx52Fixture.
class LineSaveCheck : public Vorx52Fixture {
protected:
    void SetUp() override {
        Vorx52Fixture::SetUp();
        // Each message is registered as "E<code> %s", so ExpectPost("E100287") finds the refusal
        // by its code.
        for (const char* code : {"100016", "100018", "100287", "100344", "200091", "200176"})
            standAloneHost.SetMessage("E", code, AnsiString("E") + code + " %s");
        // A query whose text mentions CMSMF gets one fixed row. Every other query is taken as the
        // receipt price query: it is recorded in receiptQuery and answered with receiptRows, which
        // stays empty until a test fills it.
        standAloneHost.OnCounter("SimpleSql", [this](const Variant& p, const Variant&) {
            if (kv::VarToStr(p[0]).find("CMSMF") != std::string::npos)
                return VarArrayOf({VarArrayOf({"RMB", 4, 2, 4, 2})});
            receiptQuery = p;
            return receiptRows;
        });
        // Both switches are armed, so each post runs the field handlers and the line checks.
        // Single tests or cases turn LineCheckOn off again.
        ASSERT_TRUE(form->Modify());
        form->HandlersOn = true;
        form->LineCheckOn = true;
    }

    // The first line in edit with these values, written without their rules.
    void Edit(std::initializer_list<std::pair<const char*, AnsiString>> values) {
        // Tests always work on the first line, which is edited in place.
        dm->cdsBody1->First();
        dm->cdsBody1->Edit();
        Put(values);
    }
    void Put(std::initializer_list<std::pair<const char*, AnsiString>> values) {
        for (const auto& [name, value] : values)
            SetFieldValueNoValidate(L(name), value, false);
    }
    // The receipt and order references ("type/number/line", '' for none).
    void Refer(const AnsiString& receipt, const AnsiString& order) {
        // An empty key writes '' to all three fields of that reference.
        PutKey({"TJ013", "TJ014", "TJ015"}, receipt);
        PutKey({"TJ016", "TJ017", "TJ018"}, order);
    }
    void PutKey(std::initializer_list<const char*> fields, AnsiString key) {
        for (const char* field : fields) {
            // Trace of "3401/20250310001/0001": TJ013 gets "3401" and the key keeps
            // "20250310001/0001". TJ014 then gets "20250310001". For the last part find returns
            // npos, so TJ015 gets "0001" and the key becomes empty. "3401/20250310001/" leaves
            // TJ015 empty.
            const std::size_t slash = key.find('/');
            SetFieldValueNoValidate(L(field), key.substr(0, slash), false);
            key = slash == AnsiString::npos ? AnsiString() : key.substr(slash + 1);
        }
    }
    // Posts the line; false when a check refused it.
    bool Post() {
        // Only EAbort counts as a refusal. Any other exception, such as the EOleError of a raising
        // server function, passes through to the caller.
        try {
            dm->cdsBody1->Post();
            return true;
        } catch (const kv::EAbort&) {
            return false;
        }
    }
    // Posts the line expecting `message` (or none) and leaves it posted or cancelled.
    void ExpectPost(const char* message) {
        // The answer is queued before the post so that the dialog the refusing check shows finds
        // it.
        if (message)
            dialogs.Answer(kv::mrOk, message);
        const bool posted = Post();
        EXPECT_EQ(posted, message == nullptr) << (message ? message : "no message");
        EXPECT_TRUE(dialogs.Done());
        // The handlers must be back on after every post, whether the line passed or was refused.
        EXPECT_TRUE(form->HandlersOn);
        if (!posted) {
            // The refused line stays in edit with what the user entered.
            EXPECT_EQ(dm->cdsBody1->State(), kv::dsEdit);
            // Cancelling restores the saved line, so the next case starts from the same values.
            dm->cdsBody1->Cancel();
        }
    }
    // Amounts of the document currency with two decimals.
    void MoneyDecimals() { dm->RegisterCurrencyFields(H("TI006"), cdtMoney, "cdsMain:TI011"); }

    // An array with bounds 0..-1 has no rows, so the receipt price query finds no receipt line.
    Variant receiptRows = kv::VarArrayCreate({0, -1});
    Variant receiptQuery;
};

// ---- Repeated references ----

TEST_F(LineSaveCheck, ARepeatedReceiptOrOrderLineIsRefused) {
    // The refusal names the three reference fields joined by "+"; the test checks that this text
    // appears in the last dialog.
    const AnsiString receiptLabels = L("TJ013")->DisplayLabel() + "+" + L("TJ014")->DisplayLabel() +
                                     "+" + L("TJ015")->DisplayLabel();
    const AnsiString orderLabels = L("TJ016")->DisplayLabel() + "+" + L("TJ017")->DisplayLabel() +
                                   "+" + L("TJ018")->DisplayLabel();
    const struct {
        const char *name, *firstReceipt, *firstOrder, *receipt, *order;
        const AnsiString* refused; // the labels the message names, null when it passes
    } cases[] = {
        {"same receipt line", Receipt, "", Receipt, "", &receiptLabels},
        {"same receipt line, other orders", Receipt, Order, Receipt, OtherOrder, &receiptLabels},
        {"other receipt line", Receipt, "", OtherReceipt, "", nullptr},
        {"receipt reference incomplete", Receipt, "", "3401/20250310001/", "", nullptr},
        {"same order line", "", Order, "", Order, &orderLabels},
        {"same order line, the other with a receipt", Receipt, Order, "", Order, &orderLabels},
        {"same order line, other receipt lines", Receipt, Order, OtherReceipt, Order, nullptr},
        {"other order line", "", Order, "", OtherOrder, nullptr},
    };
    // Each case posts the first line with its first references, then appends a second line with
    // its own item. A refused second line is cancelled, and a passing one is deleted, so every
    // case starts with one line. The cases show that an order repeat is held unless both lines
    // name different receipt lines.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Edit({});
        Refer(c.firstReceipt, c.firstOrder);
        ASSERT_TRUE(Post());
        dm->cdsBody1->Append();
        Put({{"TJC01", "2"}, {"TJ004", "RM-1002"}});
        Refer(c.receipt, c.order);
        // E000002 is the one refusal shared by both kinds of repeat; only the labels in its text
        // tell them apart.
        if (c.refused)
            dialogs.Answer(kv::mrOk, "E000002");
        EXPECT_EQ(Post(), c.refused == nullptr);
        if (c.refused) {
            EXPECT_THAT(dialogs.Transcript().back().Text, HasSubstr(*c.refused));
            dm->cdsBody1->Cancel();
        } else {
            dm->cdsBody1->Delete();
        }
        EXPECT_TRUE(dialogs.Done());
    }
    // A line is no repeat of itself.
    Edit({});
    Refer(Receipt, Order);
    EXPECT_TRUE(Post());
    Edit({{"TJ009", "3"}});
    EXPECT_TRUE(Post());
}

// ---- Quantities left on the referenced lines ----

// The receipt line of Receipt as the ceiling reads it: unit, quantity and packing left.
Variant ReceiptLine(const char* unit, const Variant& left, const Variant& packingLeft = "0") {
    // These are 1-based columns of a 26-column row: unit in column 5, quantity left in 14, packing
    // left in 26.
    return Row(26, {{5, unit}, {14, left}, {26, packingLeft}});
}
Variant OrderLine(const char* unit, const Variant& left) {
    // In the 32-column order row, the quantity left is column 5 and the unit is column 7.
    return Row(32, {{5, left}, {7, unit}});
}

// A lookup answers its row only when it is asked with exactly receiptKey or orderKey, so a wrong
// key also leaves nothing to hold the quantity against.
TEST_F(LineSaveCheck, QuantitiesBeyondTheReferencedLinesAreRefused) {
    const Variant receiptKey =
        VarArrayOf({"S001", "RMB", "20250415", "S", "2", "3401", "20250310001", "0001"});
    const Variant orderKey = VarArrayOf({"3301", "20250301001", "0001", "S001", "RMB", "2"});
    const struct {
        const char* name;
        const char* flow; // TI035
        bool order;       // against the order line instead of the receipt line
        double quantity;
        bool lineCheck;
        const char* refused;
    } cases[] = {
        {"receipt, above", "", false, 5, true, "E100287"},
        {"receipt, all that is left", "", false, 4, true, nullptr},
        {"receipt, within the tolerance", "", false, 4 + 5e-11, true, nullptr},
        {"receipt under a flow, above", "F1", false, 5, true, "E100287"},
        {"receipt under a flow, all that is left", "F1", false, 4, true, nullptr},
        {"order, above", "", true, 5, true, "E100016"},
        {"order, all that is left", "", true, 4, true, nullptr},
        {"order under a flow, above", "F1", true, 5, true, "E100016"},
        {"receipt, checks off", "", false, 5, false, nullptr},
        {"order, checks off", "F1", true, 5, false, nullptr},
    };
    // With 4 left, 5 is refused and 4 passes. The case 4 + 5e-11 also passes, so the comparison
    // allows a tiny excess over what is left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With a flow number, PURTH check 13 and PURTD check 09 answer 4 left, while checks 01 and
        // 03 answer nothing; without one it is the reverse. A refusal therefore proves that the
        // check matching the flow state was asked.
        const bool flow = *c.flow != 0;
        // Only the check of the flow state answers, and only for the line's key.
        standAloneHost.OnCheckValue("PURTH", flow ? "13" : "01", receiptKey, ReceiptLine("PCS", 4))
            .OnCheckValue("PURTH", flow ? "01" : "13", Variant(), Variant())
            .OnCheckValue("PURTD", flow ? "09" : "03", orderKey, OrderLine("PCS", 4))
            .OnCheckValue("PURTD", flow ? "03" : "09", Variant(), Variant());
        // TI035 is the header's flow number, written without its rule.
        SetFieldValueNoValidate(H("TI035"), c.flow, false);
        // With line checks off, even 5 against 4 left posts.
        form->LineCheckOn = c.lineCheck;
        Edit({{"TJ007", "PCS"}, {"TJ009", kv::FloatToStr(c.quantity)}});
        Refer(c.order ? "" : Receipt, c.order ? Order : "");
        ExpectPost(c.refused);
    }
    // Without an item there is nothing to hold against the referenced lines.
    Edit({{"TJ004", ""}, {"TJ009", "5"}});
    // The item was emptied, so 5 against 4 left on both referenced lines still posts.
    Refer(Receipt, Order);
    ExpectPost(nullptr);
}

// The column left is the ceiling in PCS. For example, a receipt unit BOX with 2 left converts
// through UnitConvert's 24 to 24 PCS, so 24 posts and 24.5 is refused. A raising or empty
// conversion keeps the raw 2.
TEST_F(LineSaveCheck, WhatIsLeftIsConvertedIntoTheLinesUnit) {
    const struct {
        const char* name;
        const char *unitMode, *smallUnit, *receiptUnit;
        Variant qtyDTos, unitConvert;
        double left; // 2 in the receipt line's unit, in the line's unit PCS
    } cases[] = {
        {"same unit", "1", "", "PCS", Raises, Raises, 2},
        {"other unit", "1", "", "BOX", Raises, VarArrayOf({24}), 24},
        {"other unit, conversion fails", "1", "", "BOX", Raises, Raises, 2},
        {"other unit, empty conversion", "1", "", "BOX", Raises, kv::VarArrayCreate({0, -1}), 2},
        {"dual units", "2", "G", "PCS", Variant(2.5), Raises, 2.5},
        {"dual units, other unit", "2", "G", "BOX", Variant(2.5), VarArrayOf({24}), 24},
        {"dual units, composite conversion fails", "2", "G", "BOX", Raises, VarArrayOf({24}), 2},
        {"dual units without a small unit", "2", "", "PCS", Variant(2.5), Raises, 2},
    };
    // In unit mode "2" with a small unit, QtyDTos decides. It answers 2.5 for 2, and when it
    // raises the ceiling stays 2 even though UnitConvert would give 24. Without a small unit,
    // QtyDTos is not used.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form->Brokers->SetSysParam("SYS024", c.unitMode);
        // QtyAdd echoes its second parameter, so adding leaves the quantity as given.
        standAloneHost.OnCheckValue("PURTH", "01", Variant(), ReceiptLine(c.receiptUnit, 2))
            .OnCounter("QtyDTos", Answering(c.qtyDTos))
            .OnCounter("UnitConvert", Answering(c.unitConvert))
            .OnCounter("QtyAdd", [](const Variant& p, const Variant&) { return p[1]; });
        // Each case posts exactly the ceiling, which passes, and half a unit more, which is
        // refused with E100287.
        for (const double quantity : {c.left, c.left + 0.5}) {
            Edit({{"TJ007", "PCS"}, {"TJ023", c.smallUnit}, {"TJ009", kv::FloatToStr(quantity)}});
            Refer(Receipt, "");
            ExpectPost(quantity > c.left ? "E100287" : nullptr);
        }
    }
}

// The receipt line has 10 left and 2 packing left. Only unit mode "3" with a packing unit TJ034
// holds TJ024 to 2: 3 is refused and 2 passes.
TEST_F(LineSaveCheck, PackingQuantityBeyondTheReceiptLineIsRefusedInPackingMode) {
    const struct {
        const char *unitMode, *packingUnit, *packing;
        const char* refused;
    } cases[] = {
        {"3", "CTN", "3", "E200176"},
        {"3", "CTN", "2", nullptr},
        {"3", "", "3", nullptr},
        {"1", "CTN", "3", nullptr},
    };
    // The receipt line is scripted once, outside the loop, so every case reads the same row.
    standAloneHost.OnCheckValue("PURTH", "01", Variant(), ReceiptLine("PCS", 10, 2));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.unitMode) + "/" + c.packingUnit + "/" + c.packing);
        // Only the unit mode and the line's packing fields change from case to case.
        form->Brokers->SetSysParam("SYS024", c.unitMode);
        Edit({{"TJ007", "PCS"}, {"TJ009", "4"}, {"TJ034", c.packingUnit}, {"TJ024", c.packing}});
        Refer(Receipt, "");
        ExpectPost(c.refused);
    }
}

// ---- Production date and the order line's item ----

TEST_F(LineSaveCheck, ProductionDateAndOrderItemWhileLineChecksAreOn) {
    // A type "2" line with TJ004C5 "Y" needs a production date TJ038; type "1" lines are exempt.
    // With TI001C1 "Y", the order line's item (PURTD check 18) must equal the line's item RM-1001.
    const struct {
        const char* name;
        const char *lineType, *shelfLife, *produced;   // TJC01, TJ004C5, TJ038
        const char *order, *orderItem, *itemMustMatch; // order line's item, TI001C1
        const char* refused;
    } cases[] = {
        {"shelf life without a date", "2", "Y", "", "", "", "N", "E200091"},
        {"shelf life with a date", "2", "Y", "20250101", "", "", "N", nullptr},
        {"engineering item", "1", "Y", "", "", "", "N", nullptr},
        {"other item than the order line's", "2", "N", "", Order, "RM-9999", "Y", "E100018"},
        {"other item, not required to match", "2", "N", "", Order, "RM-9999", "N", nullptr},
        {"the order line's item", "2", "N", "", Order, "RM-1001", "Y", nullptr},
    };
    // The same cases run a second time with the line checks off, and then every line posts.
    for (const bool lineCheck : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (lineCheck ? "" : ", checks off"));
            form->LineCheckOn = lineCheck;
            // The order line's item is rescripted in every case. Cases without an order reference
            // get an empty item.
            standAloneHost.OnCheckValue("PURTD", "18", Variant(), VarArrayOf({c.orderItem}));
            SetFieldValueNoValidate(H("TI001C1"), c.itemMustMatch, false);
            Edit({{"TJC01", c.lineType}, {"TJ004C5", c.shelfLife}, {"TJ038", c.produced}});
            Refer("", c.order);
            ExpectPost(lineCheck ? c.refused : nullptr);
        }
    }
}

// ---- Return price ceiling ----

class PriceCeiling : public LineSaveCheck {
protected:
    // Every price call records its parameters and whether the handlers were on at that moment. It
    // then answers supplierPrice, or raises when supplierPrice is Raises.
    void SetUp() override {
        LineSaveCheck::SetUp();
        MoneyDecimals();
        // The handler reads supplierPrice on each call, so the cases change the answer just by
        // assigning it.
        standAloneHost.OnCounter("PurUnitPrice", [this](const Variant& p, const Variant&) {
            priceParams = p;
            handlersDuringCheck = form->HandlersOn;
            return Answering(supplierPrice)(p, Variant());
        });
    }
    // Item and document type that limit the return price, with 10 % allowed above it.
    void Limits(const char* item, const char* docType) {
        // Column 8 of the item row and column 3 of the document type row must both be "Y" for the
        // ceiling to apply. Column 9 "0.1" is the 10 % allowed above the price. An empty argument
        // answers no row.
        standAloneHost
            .OnCheckValue("INVMB", "04", VarArrayOf({"RM-1001"}),
                          *item ? Row(9, {{8, item}, {9, "0.1"}}) : Variant())
            .OnCheckValue("CMSMQ", "14", VarArrayOf({"3501"}),
                          *docType ? Row(3, {{3, docType}}) : Variant());
    }
    // A line of 3 at the line's own price 12, the supplier's price being 10: the
    // ceiling is 10 x 1.1 x 3 = 33.
    void PriceLine(const AnsiString& amount, const char* lineType = "2") {
        // TJ008 is the line's own price 12, TJ048 the pricing quantity 3, TJ047 the pricing unit
        // and TJ010 the amount checked against 33.
        Edit({{"TJC01", lineType},
              {"TJ008", "12"},
              {"TJ048", "3"},
              {"TJ047", "PCS"},
              {"TJ010", amount}});
    }

    // Assigning "n/a" makes the price answer no number, and assigning Raises makes the call throw.
    Variant supplierPrice = 10.0;
    Variant priceParams;
    bool handlersDuringCheck = true;
};

// When a referenced order line (PURTD check 04, column 8) or receipt line has the line's own price
// 12, the ceiling is skipped and 1000 passes. When that price is 11, the line is held to 33. A
// supplier price of 0 gives a ceiling of 0, so 0.01 is refused.
TEST_F(PriceCeiling, AmountsAboveTheLimitedReturnPriceAreRefused) {
    const struct {
        const char* name;
        const char *item, *docType;       // item column 8, document type column 3; '' no row
        const char *receipt, *order;      // references
        Variant orderPrice, receiptPrice; // unassigned: no row
        Variant supplierPrice;
        const char* amount;
        bool refused;
    } cases[] = {
        {"no reference, at the ceiling", "Y", "Y", "", "", {}, {}, 10.0, "33", false},
        {"no reference, above", "Y", "Y", "", "", {}, {}, 10.0, "33.01", true},
        {"item not limited", "N", "Y", "", "", {}, {}, 10.0, "40", false},
        {"no item row", "", "Y", "", "", {}, {}, 10.0, "40", false},
        {"document type not limiting", "Y", "N", "", "", {}, {}, 10.0, "40", false},
        {"no document type row", "Y", "", "", "", {}, {}, 10.0, "40", false},
        {"order price kept", "Y", "Y", "", Order, 12.0, {}, 10.0, "1000", false},
        {"order price changed", "Y", "Y", "", Order, 11.0, {}, 10.0, "33.01", true},
        {"order price changed, at the ceiling", "Y", "Y", "", Order, 11.0, {}, 10.0, "33", false},
        {"order line not found", "Y", "Y", "", Order, {}, {}, 10.0, "1000", false},
        {"receipt price kept", "Y", "Y", Receipt, "", {}, 12.0, 10.0, "1000", false},
        {"receipt price changed", "Y", "Y", Receipt, "", {}, 11.0, 10.0, "33.01", true},
        {"receipt line not found", "Y", "Y", Receipt, "", {}, {}, 10.0, "1000", false},
        {"order price kept, receipt price changed", "Y", "Y", Receipt, Order, 12.0, 11.0, 10.0,
         "33.01", true},
        {"no supplier price known", "Y", "Y", "", "", {}, {}, "n/a", "1000", false},
        {"a supplier price of 0", "Y", "Y", "", "", {}, {}, 0.0, "0.01", true},
    };
    // Each case rescripts every lookup, so nothing carries over from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Limits(c.item, c.docType);
        // The order price sits in column 8 of an 8-column row. An unassigned price answers no row,
        // so the order line is not found.
        standAloneHost.OnCheckValue("PURTD", "04", Variant(),
                                    kv::VarIsEmpty(c.orderPrice) ? Variant()
                                                                 : Row(8, {{8, c.orderPrice}}));
        // The receipt price comes back as a single row with one column through the SimpleSql
        // handler.
        receiptRows = kv::VarIsEmpty(c.receiptPrice) ? kv::VarArrayCreate({0, -1})
                                                     : VarArrayOf({VarArrayOf({c.receiptPrice})});
        supplierPrice = c.supplierPrice;
        PriceLine(c.amount);
        Refer(c.receipt, c.order);
        ExpectPost(c.refused ? "E100344" : nullptr);
    }
    // The price asked, and the line rules off while the check writes and asks.
    EXPECT_EQ(priceParams, VarArrayOf({"S001", "RM-1001", "PCS", "RMB", "2", "20250415", 3.0,
                                       H("TI027")->AsFloat()}));
    // This is the flag of the last price call; it is only meaningful because earlier cases did
    // reach the price call.
    EXPECT_FALSE(handlersDuringCheck);
}

// The invoice dialog posts lines with the line checks off: references and prices are
// still held.
TEST_F(PriceCeiling, RepeatsAndPricesAreRefusedWithLineChecksOff) {
    // The price ceiling and the repeat check both still apply with line checks off.
    form->LineCheckOn = false;
    Limits("Y", "Y");
    PriceLine("33.01");
    ExpectPost("E100344");
    // The refused line was cancelled, so this posts the first line with Receipt before a second
    // line repeats it.
    Edit({});
    Refer(Receipt, "");
    ASSERT_TRUE(Post());
    dm->cdsBody1->Append();
    Put({{"TJC01", "2"}, {"TJ004", "RM-1002"}});
    Refer(Receipt, "");
    dialogs.Answer(kv::mrOk, "E000002");
    EXPECT_FALSE(Post());
    dm->cdsBody1->Cancel();
}

// An engineering line (type "1") is posted at 1000 although both limits apply.
TEST_F(PriceCeiling, AnEngineeringItemIsNotHeldToTheCeiling) {
    Limits("Y", "Y");
    PriceLine("1000", "1");
    ExpectPost(nullptr);
    // The fixture is new, so an empty priceParams means the supplier price was never asked.
    EXPECT_TRUE(kv::VarIsEmpty(priceParams));
}

// Here QtyAdd and QtyDTos turn 1.2 into 3 pricing units, so the ceiling is again 10 x 1.1 x 3 =
// 33.
TEST_F(PriceCeiling, DualUnitsCountThePlainPricingQuantity) {
    form->Brokers->SetSysParam("SYS024", "2");
    Limits("Y", "Y");
    // The composite 1.2 normalises to 1.5, alone or as a list "1.2,0"; its pricing
    // quantity is 3 plain units.
    standAloneHost
        .OnCounter("QtyAdd",
                   [](const Variant& p, const Variant&) {
                       // A list call carries the text to normalise in p[3] when its high bound is
                       // at least 3; otherwise p[1] holds it.
                       const bool list = kv::VarArrayHighBound(p, 1) >= 3;
                       const kv::AnsiString sum = kv::VarToStr(list ? p[3] : p[1]);
                       return sum == "1.2" || sum == "1.2,0" ? Variant(1.5) : p[1];
                   })
        .OnCounter("QtyDTos", [](const Variant& p, const Variant&) {
            // Any quantity other than 1.5 answers "?", which is no number, so reaching 33 needs
            // the normalised 1.5.
            return kv::VarToStr(p[1]) == "1.5" ? Variant(3.0) : Variant("?");
        });
    for (const char* amount : {"33.01", "33"}) {
        SCOPED_TRACE(amount);
        PriceLine(amount);
        Put({{"TJ009", "1.2"}, {"TJ048", "1.2"}});
        const bool refused = std::string(amount) == "33.01";
        ExpectPost(refused ? "E100344" : nullptr);
    }
    // After the last post TJ009 holds the normalised 1.5, not the 1.2 that was entered.
    EXPECT_DOUBLE_EQ(L("TJ009")->AsFloat(), 1.5);
}

// There is no MoneyDecimals and the tolerance is "0". The price counter always answers 10.01 and
// TJ048 is 1, so the ceiling is 10.01 x 1 x 1 = 10.01.
TEST_F(LineSaveCheck, WithoutKnownDecimalsTheCeilingIsNotRounded) {
    standAloneHost.OnCheckValue("INVMB", "04", Variant(), Row(9, {{8, "Y"}, {9, "0"}}))
        .OnCheckValue("CMSMQ", "14", Variant(), Row(3, {{3, "Y"}}))
        .OnCounter("PurUnitPrice", Variant(10.01));
    // 10.005 stays under 10.01 and passes, while 10.02 is above it and is refused.
    for (const char* amount : {"10.005", "10.02"}) {
        SCOPED_TRACE(amount);
        Edit({{"TJ048", "1"}, {"TJ010", amount}});
        ExpectPost(std::string(amount) == "10.02" ? "E100344" : nullptr);
    }
}

// The supplier price lookup raises EOleError instead of answering.
TEST_F(PriceCeiling, AFailingServerFunctionLeavesTheLineRulesOn) {
    Limits("Y", "Y");
    supplierPrice = Raises;
    PriceLine("40");
    // The dataset is posted directly, because the Post helper catches only EAbort.
    EXPECT_THROW(dm->cdsBody1->Post(), kv::EOleError);
    EXPECT_TRUE(form->HandlersOn);
    EXPECT_EQ(dm->cdsBody1->State(), kv::dsEdit);
    dm->cdsBody1->Cancel();
}

// The receipt price is read by the receipt line's key alone, the key's values bound: the
// receipt line of a quoted key is simply not found, and a receipt line no saved return
// line refers to yet has its price.
TEST_F(PriceCeiling, TheReceiptPriceQueryBindsTheReceiptLinesKey) {
    // The receipt number contains a quote character.
    Limits("Y", "Y");
    PriceLine("1000");
    Refer("3401/2025031'001/0001", "");
    ExpectPost(nullptr);
    ASSERT_TRUE(kv::VarIsArray(receiptQuery));
    const AnsiString sql = kv::VarToStr(receiptQuery[0]);
    // The query text must carry no quote, so the key values reach it only as parameters
    // (receiptQuery[4]).
    EXPECT_EQ(sql.find('\''), AnsiString::npos) << sql;
    EXPECT_THAT(sql, HasSubstr("$$PURTH"));
    EXPECT_EQ(kv::VarToStr(receiptQuery[1]), "TH018");
    EXPECT_EQ(kv::VarToStr(receiptQuery[2]), "DEMO");
    const Variant key = receiptQuery[4];
    EXPECT_EQ(key, VarArrayOf({"3401", "2025031'001", "0001"}));

    // The same query text is run against the demo database to prove that binding finds or misses
    // rows as expected.
    const kvpeer::Database db = kvpeer::Database::OpenOrCreateDemo(dir_ / "demo.db");
    std::string text = sql;
    // The "$$" before the table name is removed, so the statement can run on the demo database.
    text.erase(text.find("$$"), 2);
    const auto price = [&db, &text](const std::string& number, const std::string& line) {
        kvpeer::Statement select = db.Prepare(text);
        select.BindAll(std::string("3401"), number, line);
        // When no row comes back the lambda returns -1, which the quoted key expects.
        return select.Step() ? select.Double(0) : -1.0;
    };
    EXPECT_EQ(price("2025031'001", "0001"), -1.0);
    kvpeer::Statement returned =
        db.Prepare("SELECT COUNT(*) FROM PURTJ WHERE TJ013 = '3401' AND TJ014 = '20250310001' "
                   "AND TJ015 = '0003'");
    ASSERT_TRUE(returned.Step());
    ASSERT_EQ(returned.Int64(0), 0);
    EXPECT_DOUBLE_EQ(price("20250310001", "0003"), 45);
}

// ---- Stock check ----

TEST_F(LineSaveCheck, TheStockCheckWarnsByUnitMode) {
    // Unit modes "1" and "2" warn with W100084, and mode "3" warns with W100091, for both "W" and
    // "E". An answer of '', "X" or an unassigned value gives no warning.
    const struct {
        const char* unitMode;
        Variant answer;
        const char* warning;
    } cases[] = {
        {"1", "W", "W100084"}, {"2", "E", "W100084"},     {"3", "W", "W100091"},
        {"3", "E", "W100091"}, {"1", "", nullptr},        {"3", "", nullptr},
        {"1", "X", nullptr},   {"1", Variant(), nullptr},
    };
    // The warnings are registered like the errors, as "W<code> %s".
    for (const char* code : {"100084", "100091"})
        standAloneHost.SetMessage("W", code, AnsiString("W") + code + " %s");
    Variant asked;
    Edit({{"TJ011", "W01"},
          {"TJ012", NoLot},
          {"TJ022", "12.5"},
          {"TJ049", "PCS"},
          {"TJ024", "2"},
          {"TJ046", "A-01"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.unitMode) + "/" + kv::VarToStr(c.answer));
        form->Brokers->SetSysParam("SYS024", c.unitMode);
        // The handler captures the case by reference, and the case lives for the whole loop step
        // in which the check is made.
        standAloneHost.OnCounter("StockCheck", [&asked, &c](const Variant& p, const Variant&) {
            asked = p;
            return c.answer;
        });
        if (c.warning)
            dialogs.Answer(kv::mrOk, c.warning);
        // The stock check is called directly, without a post, and must not throw when the warning
        // is answered OK.
        EXPECT_NO_THROW(dm->CheckLineStock());
        EXPECT_TRUE(dialogs.Done());
    }
    // These are the parameters of the last call; they are the same for every case because the line
    // never changes.
    EXPECT_EQ(asked, VarArrayOf({"RM-1001", "W01", "12.5", "PCS", "N", NoLot, "2", "A-01"}));
    // Cancel on the warning stops the save.
    dialogs.Answer(kv::mrCancel, "W100084");
    form->Brokers->SetSysParam("SYS024", "1");
    standAloneHost.OnCounter("StockCheck", Variant("W"));
    // Answering Cancel turns the warning into an EAbort, so the save stops.
    EXPECT_THROW(dm->CheckLineStock(), kv::EAbort);
    dm->cdsBody1->Cancel();
}

} // namespace
