// The line arithmetic of the purchase-return module: quantities, units, packing, pricing
// and stock quantities, pieces, price, amount, tax split and the header totals, with the
// server functions scripted on the host: item ITEM1 counts 12 PCS to the BOX, 24 PCS to
// the CTN (its packing unit) and 0.5 KG to the PCS; QtyAdd adds, QtyDTos doubles (the
// plain quantity of a composite value) and the supplier's price is 2.5.
#include "purchase_return/tests/Vorx52Fixture.h"

#include "platform/data/DB.h"
#include "platform/rtl/Exceptions.h"
#include "services/LibStrs.h"
#include "services/LibVCLs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace vorx;
using namespace vorxtest;
using kv::AnsiString;
using kv::VarArrayOf;
using kv::Variant;

namespace {

// PCS per unit of ITEM1.
double PiecesPer(const AnsiString& unit) {
    static const std::map<AnsiString, double> per = {
        {"PCS", 1}, {"BOX", 12}, {"CTN", 24}, {"KG", 2}};
    auto it = per.find(unit);
    return it == per.end() ? 0 : it->second;
}

class LineCompute : public Vorx52Fixture {
protected:
    void SetUp() override {
        Vorx52Fixture::SetUp();
        for (const char* code : {"100002", "100026"}) {
            standAloneHost.SetMessage("E", code, AnsiString("E") + code + " %s");
            standAloneHost.SetMessage("W", code, AnsiString("W") + code + " %s");
        }
        ScriptServer();
        Settings({{"SYS024", "1"}, {"SYS070", "N"}});
        dm->PieceDecimals = "2";
        dm->cdsMain->Edit();
        dm->cdsBody1->Edit();
        Line({{"TJ004", "ITEM1"},
              {"TJ007", "BOX"},
              {"TJ049", "PCS"},
              {"TJ047", "KG"},
              {"TJ034", "CTN"},
              {"TJ035", "1"},
              {"TJ008", "2.5"},
              {"TJ009", "1"},
              {"TJ048", "1"},
              {"TJC02", "1"},
              {"TJ039", "8"},
              {"TJ040", "0"},
              {"TJ024", "0"},
              {"MB091C", "N"}});
        form->HandlersOn = true;
        form->QuantityCascadeOn = true;
    }

    void ScriptServer() {
        standAloneHost.OnCounter("QtyAdd", [](const Variant& p, const Variant&) {
            return Variant(kv::VarToDouble(p[1]) + kv::VarToDouble(p[2]));
        });
        standAloneHost.OnCounter("QtyDTos", [](const Variant& p, const Variant&) {
            return Variant(2 * kv::VarToDouble(p[1]));
        });
        standAloneHost.OnCounter("UnitConvert", [](const Variant& p, const Variant&) {
            const double from = PiecesPer(kv::VarToStr(p[2])), to = PiecesPer(kv::VarToStr(p[3]));
            if (from == 0 || to == 0)
                return Variant();
            return VarArrayOf({kv::VarToDouble(p[1]) * from / to});
        });
        standAloneHost.OnCounter("PurUnitPrice", Variant(2.5));
        for (const char* unit : {"PCS", "BOX", "CTN", "KG"})
            standAloneHost.OnCheckValue("INVMD", "01", VarArrayOf({"ITEM1", unit}),
                                        VarArrayOf({unit}));
        standAloneHost.OnCheckValue("INVMB", "01", VarArrayOf({"ITEM1"}),
                                    VarArrayOf({"Bolt", "M6", "PCS"}));
    }

    void Settings(std::vector<std::pair<AnsiString, AnsiString>> pairs) {
        for (const auto& [name, value] : pairs)
            form->Brokers->SetSysParam(name, value);
    }
    // Line fields written without their rules.
    void Line(std::vector<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values)
            SetFieldValueNoValidate(L(name), value, false);
    }
    double F(const char* name) const { return L(name)->AsFloat(); }
    // Writes a line field as the user types it; false when a rule refused it.
    bool Enter(const char* name, const AnsiString& text) {
        try {
            L(name)->SetAsString(text);
            return true;
        } catch (const kv::EAbort&) {
            return false;
        }
    }
    void Expect(const char* text, kv::TModalResult result = kv::mrOk) {
        dialogs.Answer(result, text);
    }
    // The server function raises from now on.
    void Break(const char* name) {
        standAloneHost.OnCounter(name, [](const Variant&, const Variant&) -> Variant {
            throw kv::EOleError("the server is gone");
        });
    }
    // Three lines of amounts 100, 200 and 300 (quantities 1.5, 2.5, 3.5, packing 1, 2, 3),
    // tax added at 13 %, positioned on the second.
    void ThreeLines() {
        dm->cdsBody1->Cancel();
        form->HandlersOn = false;
        const char* amounts[] = {"100", "200", "300"};
        const char* quantities[] = {"1.5", "2.5", "3.5"};
        const char* packing[] = {"1", "2", "3"};
        for (int i = 0; i < 3; ++i) {
            if (i == 0)
                dm->cdsBody1->Edit();
            else
                dm->cdsBody1->Append();
            Line({{"TJ003", i == 0   ? "0001"
                            : i == 1 ? "0002"
                                     : "0003"},
                  {"TJ004", "ITEM1"},
                  {"TJC01", "2"},
                  {"TJ010", amounts[i]},
                  {"TJ048", "0"},
                  {"TJ009", quantities[i]},
                  {"TJ024", packing[i]}});
            dm->ComputeLineTax();
            dm->cdsBody1->Post();
        }
        dm->cdsBody1->First();
        dm->cdsBody1->Next();
        form->HandlersOn = true;
    }
};

// ---- Quantity, unit and pricing unit ----

TEST_F(LineCompute, TheQuantityRuleAcrossUnitModesAndPricingUnits) {
    struct Case {
        const char *mode, *sys070, *lineType;
        double pricing, stock, amount, pieces;
    };
    // Typing 4 BOX with 1 gift on a line of price 2.5 and 8 units per piece.
    const Case cases[] = {
        // single unit: pricing follows the quantity; stock (4 + 1) BOX = 60 PCS
        {"1", "N", "2", 4, 60, 10, 1},
        // own pricing unit: 4 BOX = 24 KG priced
        {"1", "Y", "2", 24, 60, 60, 1},
        {"3", "Y", "2", 24, 60, 60, 1},
        // dual units: no conversion; the amount prices the plain quantity (QtyDTos 4 -> 8)
        {"2", "Y", "2", 4, 5, 20, 1},
        // an engineering item: pricing quantity and stock only, the pieces stay
        {"1", "Y", "1", 4, 60, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + c.sys070 + c.lineType);
        Settings({{"SYS024", c.mode}, {"SYS070", c.sys070}});
        Line({{"TJC01", c.lineType}, {"TJ040", "0"}});
        ASSERT_TRUE(Enter("TJ009", "4"));
        EXPECT_DOUBLE_EQ(F("TJ009"), 4);
        EXPECT_DOUBLE_EQ(F("TJ048"), c.pricing);
        EXPECT_DOUBLE_EQ(F("TJ022"), c.stock);
        EXPECT_DOUBLE_EQ(F("TJ010"), c.amount);
        EXPECT_DOUBLE_EQ(F("TJ008"), 2.5);
        EXPECT_DOUBLE_EQ(F("TJ040"), c.pieces);
        EXPECT_DOUBLE_EQ(dm->LastAmount, 0);
        EXPECT_TRUE(form->HandlersOn);
    }
}

TEST_F(LineCompute, TheServersNormalFormOfTheQuantityIsKept) {
    // The server rounds a composite quantity to its whole small units.
    standAloneHost.OnCounter("QtyAdd", [](const Variant& p, const Variant&) {
        return Variant(std::floor(kv::VarToDouble(p[1]) + kv::VarToDouble(p[2])));
    });
    ASSERT_TRUE(Enter("TJ009", "3.7"));
    EXPECT_DOUBLE_EQ(F("TJ009"), 3);
    EXPECT_DOUBLE_EQ(F("TJ048"), 3);
    // A server without an answer leaves the quantity and sums plainly.
    standAloneHost.OnCounter("QtyAdd", Variant());
    ASSERT_TRUE(Enter("TJ009", "3.5"));
    EXPECT_DOUBLE_EQ(F("TJ009"), 3.5);
    EXPECT_DOUBLE_EQ(F("TJ022"), 4.5 * 12);
}

TEST_F(LineCompute, UnitsAndPricingUnits) {
    // A unit the item does not convert is refused; a convertible one moves the pricing unit
    // along, or with a pricing unit of its own the pricing quantity.
    Expect("E100026");
    EXPECT_FALSE(Enter("TJ007", "DOZ"));
    EXPECT_EQ(L("TJ007")->AsString(), "BOX");

    ASSERT_TRUE(Enter("TJ007", "PCS"));
    EXPECT_EQ(L("TJ047")->AsString(), "PCS");
    EXPECT_DOUBLE_EQ(F("TJ022"), 2); // (1 + 1) PCS
    Settings({{"SYS070", "Y"}});
    Line({{"TJ047", "KG"}});
    ASSERT_TRUE(Enter("TJ007", "BOX"));
    EXPECT_EQ(L("TJ047")->AsString(), "KG");
    EXPECT_DOUBLE_EQ(F("TJ048"), 6);
    EXPECT_DOUBLE_EQ(F("TJ010"), 15);

    // The pricing unit: refused when it does not convert (with its label); without a
    // reference it takes the supplier's price, with one it keeps the price.
    Expect("E100026");
    EXPECT_FALSE(Enter("TJ047", "DOZ"));
    Line({{"TJ008", "1"}});
    ASSERT_TRUE(Enter("TJ047", "PCS"));
    EXPECT_DOUBLE_EQ(F("TJ008"), 2.5);
    Line({{"TJ008", "1"}, {"TJ013", "3401"}, {"TJ014", "20250401001"}, {"TJ015", "0001"}});
    ASSERT_TRUE(Enter("TJ047", "BOX"));
    EXPECT_DOUBLE_EQ(F("TJ008"), 1);
    EXPECT_DOUBLE_EQ(F("TJ010"), 6);
    // A price answer that is no number leaves the price.
    standAloneHost.OnCounter("PurUnitPrice", Variant("no price"));
    Line({{"TJ015", ""}});
    ASSERT_TRUE(Enter("TJ047", "KG"));
    EXPECT_DOUBLE_EQ(F("TJ008"), 1);
    EXPECT_TRUE(dialogs.Done());
}

TEST_F(LineCompute, ThePricingQuantityRule) {
    // A negative pricing quantity only warns; Cancel refuses it.
    Expect("W100002", kv::mrCancel);
    EXPECT_FALSE(Enter("TJ048", "-2"));
    Expect("W100002");
    ASSERT_TRUE(Enter("TJ048", "-2"));
    EXPECT_DOUBLE_EQ(F("TJ010"), -5);
    // Where the supplier's price depends on the quantity, the price is asked again.
    struct Case {
        const char* dependsOnQty;
        double price;
    };
    for (const Case c : {Case{"Y", 3.75}, Case{"N", 2.5}}) {
        standAloneHost.OnCheckValue("PURMB", "03", Variant(),
                                    VarArrayOf({"ITEM1", c.dependsOnQty}));
        standAloneHost.OnCounter("PurUnitPrice", Variant(3.75));
        Line({{"TJ008", "2.5"}});
        form->HandlersOn = false; // the rule runs whatever HandlersOn says
        ASSERT_TRUE(Enter("TJ048", "4"));
        EXPECT_DOUBLE_EQ(F("TJ008"), c.price) << c.dependsOnQty;
        EXPECT_DOUBLE_EQ(F("TJ010"), c.price * 4) << c.dependsOnQty;
        form->HandlersOn = true;
    }
    const kvtest::HostCall& asked = standAloneHost.LastCall("GETCOUNTER");
    EXPECT_EQ(kv::VarToStr(asked.args.at(0)), "PurUnitPrice");
    EXPECT_EQ(kv::VarToStr(asked.args.at(1)[2]), "KG");
    EXPECT_DOUBLE_EQ(kv::VarToDouble(asked.args.at(1)[6]), 4);
    EXPECT_TRUE(dialogs.Done());
}

// ---- Price and amount ----

TEST_F(LineCompute, ATypedAmountDerivesThePriceAComputedOneKeepsIt) {
    struct Case {
        const char* mode;
        bool typed;
        double price; // after the amount 100 on a pricing quantity 4
    };
    // In dual units the price divides by the plain quantity (QtyDTos 4 -> 8).
    for (const Case c : {Case{"1", true, 25}, Case{"1", false, 2.5}, Case{"2", true, 12.5}}) {
        SCOPED_TRACE(std::string(c.mode) + (c.typed ? " typed" : " computed"));
        Settings({{"SYS024", c.mode}});
        Line({{"TJ008", "2.5"}, {"TJ048", "4"}});
        dm->LastAmount = 2.5 * (c.mode == AnsiString("2") ? 8 : 4);
        form->AmountTyped = c.typed;
        ASSERT_TRUE(Enter("TJ010", "100"));
        EXPECT_DOUBLE_EQ(F("TJ008"), c.price);
        EXPECT_DOUBLE_EQ(F("TJ010"), 100);
        EXPECT_FALSE(form->AmountTyped);
        EXPECT_DOUBLE_EQ(dm->LastAmount, 0);
        EXPECT_DOUBLE_EQ(F("TJ031"), 13); // the tax follows the amount
    }
    // A new price recomputes the amount and keeps itself.
    Settings({{"SYS024", "1"}});
    ASSERT_TRUE(Enter("TJ008", "3"));
    EXPECT_DOUBLE_EQ(F("TJ010"), 12);
    EXPECT_DOUBLE_EQ(F("TJ008"), 3);
    EXPECT_DOUBLE_EQ(F("TJ030"), 12);
    // With the rules off the amount is computed and LastAmount still goes back to 0.
    form->HandlersOn = false;
    dm->ComputeLineAmount();
    EXPECT_DOUBLE_EQ(F("TJ010"), 12);
    EXPECT_DOUBLE_EQ(dm->LastAmount, 0);
}

TEST_F(LineCompute, APriceAllowanceZeroesAndLocksItsQuantities) {
    Line({{"TJ022", "24"}, {"TJ048", "2"}, {"TJ024", "1"}});
    ASSERT_TRUE(Enter("TJ035", "2"));
    for (const char* name : {"TJ009", "TJ022", "TJ048", "TJ024", "TJC02"})
        EXPECT_DOUBLE_EQ(F(name), 0) << name;
    for (const char* name : {"TJ009", "TJ024", "TJC02"})
        EXPECT_TRUE(L(name)->ReadOnly()) << name;
    // The allowance is typed as an amount: no price comes of a pricing quantity 0.
    form->AmountTyped = true;
    ASSERT_TRUE(Enter("TJ010", "50"));
    EXPECT_DOUBLE_EQ(F("TJ008"), 2.5);
    EXPECT_DOUBLE_EQ(F("TJ030"), 50);
    EXPECT_DOUBLE_EQ(F("TJ031"), 6.5);
    // Back to a return of goods: the quantity opens again.
    ASSERT_TRUE(Enter("TJ035", "1"));
    EXPECT_FALSE(L("TJ009")->ReadOnly());
    EXPECT_FALSE(L("TJ024")->ReadOnly());
}

// ---- Packing ----

TEST_F(LineCompute, FixedWeightCouplesQuantityAndPackingOneWay) {
    struct Case {
        const char *mode, *fixedWeight, *field, *value;
        double quantity, packing;
    };
    // From 1 BOX and 0 CTN; 6 BOX = 3 CTN, 2 CTN = 4 BOX.
    const Case cases[] = {
        {"3", "Y", "TJ009", "6", 6, 3}, {"3", "Y", "TJ024", "2", 1, 2},
        {"3", "y", "TJ024", "2", 4, 2}, {"3", "y", "TJ009", "6", 6, 0},
        {"3", "N", "TJ009", "6", 6, 0}, {"3", "N", "TJ024", "2", 1, 2},
        {"1", "Y", "TJ009", "6", 6, 0}, {"1", "y", "TJ024", "2", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + c.fixedWeight + c.field);
        Settings({{"SYS024", c.mode}});
        Line({{"MB091C", c.fixedWeight}, {"TJ009", "1"}, {"TJ024", "0"}});
        ASSERT_TRUE(Enter(c.field, c.value));
        EXPECT_DOUBLE_EQ(F("TJ009"), c.quantity);
        EXPECT_DOUBLE_EQ(F("TJ024"), c.packing);
        EXPECT_TRUE(form->QuantityCascadeOn);
        if (c.quantity != 1) { // the quantity's own chain ran
            EXPECT_DOUBLE_EQ(F("TJ010"), 2.5 * c.quantity);
        }
    }
    // A new unit recomputes the packing quantity ("Y") or the quantity ("y").
    Settings({{"SYS024", "3"}});
    Line({{"MB091C", "Y"}, {"TJ009", "48"}, {"TJ024", "0"}});
    ASSERT_TRUE(Enter("TJ007", "PCS"));
    EXPECT_DOUBLE_EQ(F("TJ024"), 2);
    Line({{"MB091C", "y"}, {"TJ024", "1"}});
    ASSERT_TRUE(Enter("TJ007", "BOX"));
    EXPECT_DOUBLE_EQ(F("TJ009"), 2);
    // No packing unit: the packing quantity is 0 and locked.
    Line({{"MB091C", "Y"}, {"TJ024", "5"}});
    SetFieldValue(L("TJ034"), "", false); // read-only: the lookups write it
    EXPECT_DOUBLE_EQ(F("TJ024"), 0);
    EXPECT_TRUE(L("TJ024")->ReadOnly());
}

// ---- Pieces and gifts ----

TEST_F(LineCompute, PiecesAndGifts) {
    // The pieces divide the plain quantity (QtyDTos 3 -> 6) by the units per piece.
    Line({{"TJ009", "3"}});
    ASSERT_TRUE(Enter("TJ039", "4"));
    EXPECT_DOUBLE_EQ(F("TJ040"), 1.5);
    dm->PieceDecimals = "-1"; // not known: unrounded
    ASSERT_TRUE(Enter("TJ039", "7"));
    EXPECT_DOUBLE_EQ(F("TJ040"), 6.0 / 7);
    dm->PieceDecimals = "0";
    ASSERT_TRUE(Enter("TJ039", "2.4"));
    EXPECT_DOUBLE_EQ(F("TJ040"), 3);
    // Units per piece 0: the pieces stay; a failing QtyDTos falls back to the quantity.
    ASSERT_TRUE(Enter("TJ039", "0"));
    EXPECT_DOUBLE_EQ(F("TJ040"), 3);
    Break("QtyDTos");
    ASSERT_TRUE(Enter("TJ039", "1"));
    EXPECT_DOUBLE_EQ(F("TJ040"), 3);
    // Gifts count in the stock quantity.
    ASSERT_TRUE(Enter("TJC02", "2"));
    EXPECT_DOUBLE_EQ(F("TJ022"), 5 * 12);
    Line({{"TJC01", "1"}});
    ASSERT_TRUE(Enter("TJC02", "1"));
    EXPECT_DOUBLE_EQ(F("TJ022"), 4);
    // Negative units per piece, pieces or gifts are refused.
    for (const char* name : {"TJ039", "TJ040", "TJC02"}) {
        const double before = F(name);
        Expect("E100012");
        EXPECT_FALSE(Enter(name, "-1")) << name;
        EXPECT_DOUBLE_EQ(F(name), before) << name;
    }
    EXPECT_TRUE(dialogs.Done());
}

// ---- Tax split ----

TEST_F(LineCompute, TheSplitByInvoiceKindTaxTypeAndCurrency) {
    struct Case {
        const char *kind, *taxType, *currency;
        double rate;
        double untaxed, tax, localUntaxed, localTax;
    };
    const double included = 100 / (1 + 0.13) * 0.13;
    // An amount of 100 at 13 %; USD at 7.1. Decimals are not known: nothing is rounded.
    const Case cases[] = {
        {"S", "2", "RMB", 1, 100, 13, 100, 13},
        {"S", "1", "RMB", 1, 100 - included, included, 100 - included, included},
        // the gross kinds take the tax on the amount itself
        {"T", "1", "RMB", 1, 87, 13, 87, 13},
        {"W", "1", "RMB", 1, 87, 13, 87, 13},
        {"A", "2", "RMB", 1, 100, 13, 100, 13},
        {"A", "1", "USD", 7.1, 87, 13, 710 - 710 * 0.13, 710 * 0.13},
        {"S", "2", "USD", 7.1, 100, 13, 710, 710 * 0.13},
        {"S", "3", "RMB", 1, 100, 0, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + c.taxType + c.currency);
        SetFieldValueNoValidate(H("TI008"), c.kind, false);
        SetFieldValueNoValidate(H("TI009"), c.taxType, false);
        SetFieldValueNoValidate(H("TI006"), c.currency, false);
        H("TI007")->SetAsFloat(c.rate); // its rule posts the line and walks them all
        dm->cdsBody1->Edit();
        Line({{"TJ048", "0"}, {"TJ010", "100"}});
        dm->ComputeLineTax();
        EXPECT_NEAR(F("TJ030"), c.untaxed, 1e-9);
        EXPECT_NEAR(F("TJ031"), c.tax, 1e-9);
        EXPECT_NEAR(F("TJ032"), c.localUntaxed, 1e-9);
        EXPECT_NEAR(F("TJ033"), c.localTax, 1e-9);
    }
}

TEST_F(LineCompute, TheSplitRoundsToTheCurrencysDecimals) {
    // RMB amounts with 2 decimals, USD with 0.
    standAloneHost.OnCounter("SimpleSql", [](const Variant& p, const Variant&) {
        const AnsiString currency = kv::VarToStr(p[4][0]);
        return VarArrayOf({VarArrayOf({currency, 4, currency == "USD" ? 0 : 2, 4, 2})});
    });
    dm->RegisterCurrencyFields(dm->cdsMainTI006, cdtMoney, "TI011");
    dm->RegisterCurrencyFields(nullptr, cdtMoney, "TJ032");
    SetFieldValueNoValidate(H("TI009"), "1", false);
    Line({{"TJ048", "0"}, {"TJ010", "100"}});
    dm->ComputeLineTax();
    EXPECT_DOUBLE_EQ(F("TJ031"), 11.5);
    EXPECT_DOUBLE_EQ(F("TJ030"), 88.5);
    EXPECT_DOUBLE_EQ(F("TJ033"), 11.5);
    EXPECT_DOUBLE_EQ(F("TJ032"), 88.5);
    // In foreign currency the local untaxed amount is formatted to the local decimals.
    SetFieldValueNoValidate(H("TI006"), "USD", false);
    SetFieldValueNoValidate(H("TI007"), "7.1", false);
    Line({{"TJ010", "10.4"}});
    dm->ComputeLineTax();
    EXPECT_DOUBLE_EQ(F("TJ031"), 1);
    EXPECT_DOUBLE_EQ(F("TJ033"), 8.49);
    EXPECT_DOUBLE_EQ(F("TJ032"), 65.35); // 73.84 - 8.49
}

// ---- Every line and the header totals ----

TEST_F(LineCompute, AHeaderChangeRecomputesEveryLine) {
    ThreeLines();
    struct Case {
        const char* field;
        Variant value;
        double taxOfSecond, localOfSecond;
    };
    const Case cases[] = {
        {"TI027", 0.05, 10, 10},
        {"TI006", "USD", 10, 71}, // through the exchange rate's rule: 7.1
        {"TI007", 7.0, 10, 70},
        {"TI009", "3", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        H(c.field)->SetAsVariant(c.value);
        EXPECT_EQ(L("TJ003")->AsString(), "0002");
        EXPECT_EQ(dm->cdsBody1->State(), kv::dsBrowse);
        EXPECT_DOUBLE_EQ(F("TJ031"), c.taxOfSecond);
        EXPECT_DOUBLE_EQ(H("TI015")->AsFloat(), 3 * c.taxOfSecond);
        EXPECT_DOUBLE_EQ(H("TI029")->AsFloat(), 3 * c.localOfSecond);
        EXPECT_EQ(dm->cdsMain->State(), kv::dsEdit);
    }
    // An invoice kind of tax included, taken on the gross amount: 13 % of each amount.
    SetFieldValueNoValidate(H("TI006"), "RMB", false);
    SetFieldValueNoValidate(H("TI007"), "1", false);
    H("TI008")->SetAsString("T");
    EXPECT_EQ(H("TI009")->AsString(), "1");
    EXPECT_DOUBLE_EQ(F("TJ031"), 26);
    EXPECT_DOUBLE_EQ(H("TI011")->AsFloat(), 600 - 78);
}

TEST_F(LineCompute, HeaderTotalsFollowEveryPostAndDelete) {
    ThreeLines();
    struct Case {
        const char* mode;
        double quantity; // TI022 with the three lines
    };
    for (const Case c : {Case{"1", 7.5}, Case{"2", 6}}) { // dual units: each line cut
        SCOPED_TRACE(c.mode);
        Settings({{"SYS024", c.mode}});
        dm->UpdateHeadTotals();
        EXPECT_DOUBLE_EQ(H("TI022")->AsFloat(), c.quantity);
    }
    Settings({{"SYS024", "1"}});
    EXPECT_DOUBLE_EQ(H("TI011")->AsFloat(), 600);
    EXPECT_DOUBLE_EQ(H("TI015")->AsFloat(), 78);
    EXPECT_DOUBLE_EQ(H("TI011C")->AsFloat(), 678);
    EXPECT_DOUBLE_EQ(H("TI029C")->AsFloat(), 678);
    EXPECT_DOUBLE_EQ(H("TI031")->AsFloat(), 6);

    // A new price on the second line, posted.
    dm->cdsBody1->Edit();
    Line({{"TJ048", "100"}, {"TJ024", "5"}});
    ASSERT_TRUE(Enter("TJ008", "4"));
    dm->cdsBody1->Post();
    EXPECT_DOUBLE_EQ(H("TI011")->AsFloat(), 800);
    EXPECT_DOUBLE_EQ(H("TI015")->AsFloat(), 104);
    EXPECT_DOUBLE_EQ(H("TI028")->AsFloat(), 800);
    EXPECT_DOUBLE_EQ(H("TI031")->AsFloat(), 9);
    // The first line deleted.
    dm->cdsBody1->First();
    dm->cdsBody1->Delete();
    EXPECT_DOUBLE_EQ(H("TI011")->AsFloat(), 700);
    EXPECT_DOUBLE_EQ(H("TI029C")->AsFloat(), 791);
    EXPECT_DOUBLE_EQ(H("TI022")->AsFloat(), 6);
    EXPECT_DOUBLE_EQ(H("TI031")->AsFloat(), 8);
}

// ---- A server that fails on the way ----

TEST_F(LineCompute, AFailingServerFunctionLeavesTheFlagsAsTheyWere) {
    struct Case {
        const char *function, *mode, *field, *value, *fixedWeight;
    };
    const Case cases[] = {
        {"QtyAdd", "1", "TJ009", "5", "N"},   // in the quantity rule
        {"QtyAdd", "3", "TJ024", "2", "y"},   // in the quantity rule the packing rule ran
        {"QtyDTos", "2", "TJ010", "50", "N"}, // in the amount rule
        {"QtyDTos", "2", "TJ008", "3", "N"},  // in the amount the price asks for
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + c.field);
        ScriptServer();
        Settings({{"SYS024", c.mode}});
        Line({{"MB091C", c.fixedWeight}});
        const double before = F(c.field);
        Break(c.function);
        form->AmountTyped = true;
        EXPECT_THROW(L(c.field)->SetAsString(c.value), kv::EOleError);
        EXPECT_TRUE(form->HandlersOn);
        EXPECT_TRUE(form->QuantityCascadeOn);
        EXPECT_DOUBLE_EQ(F(c.field), before);
        EXPECT_DOUBLE_EQ(dm->LastAmount, 0);
    }
    // The rules run again once the server is back.
    ScriptServer();
    Settings({{"SYS024", "1"}});
    ASSERT_TRUE(Enter("TJ009", "2"));
    EXPECT_DOUBLE_EQ(F("TJ010"), 5);
}

TEST_F(LineCompute, AFailureMidWalkPutsEventsControlsAndPositionBack) {
    ThreeLines();
    Settings({{"SYS024", "2"}});
    const auto dataChange = dm->dsBody1->OnDataChange;
    const auto afterPost = dm->cdsBody1->AfterPost;
    ASSERT_TRUE(dataChange);
    ASSERT_TRUE(afterPost);
    // The third line's plain quantity fails.
    int asked = 0;
    standAloneHost.OnCounter("QtyDTos", [&asked](const Variant& p, const Variant&) {
        if (++asked == 3)
            throw kv::EOleError("the server is gone");
        return Variant(kv::VarToDouble(p[1]));
    });
    EXPECT_THROW(H("TI027")->SetAsFloat(0.05), kv::EOleError);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(L("TJ003")->AsString(), "0002");
    EXPECT_EQ(dm->cdsBody1->State(), kv::dsBrowse);
    EXPECT_FALSE(dm->cdsBody1->ControlsDisabled());
    EXPECT_TRUE(dm->dsBody1->OnDataChange == dataChange);
    EXPECT_TRUE(dm->cdsBody1->AfterPost == afterPost);
    // So the next post still reaches the totals.
    ScriptServer();
    Settings({{"SYS024", "1"}});
    dm->cdsBody1->Edit();
    Line({{"TJ031", "20"}});
    dm->cdsBody1->Post();
    // The lines before the failure keep their new tax (5 and 10), the third its old one.
    EXPECT_DOUBLE_EQ(H("TI015")->AsFloat(), 5 + 20 + 39);
}

// ---- Conversions and sums ----

TEST_F(LineCompute, ConversionAndQuantitySums) {
    struct Case {
        const char *mode, *from, *to;
        double qty, result;
    };
    const Case cases[] = {
        {"1", "BOX", "PCS", 2, 24}, {"3", "PCS", "BOX", 6, 0.5},
        {"2", "BOX", "PCS", 2, 2}, // dual units never convert
        {"1", "BOX", "BOX", 2, 2},  {"1", "", "PCS", 2, 2},
        {"1", "BOX", "PCS", 0, 0},  {"1", "BOX", "DOZ", 2, 2}, // no answer
    };
    for (const Case& c : cases) {
        Settings({{"SYS024", c.mode}});
        EXPECT_DOUBLE_EQ(dm->ConvertLineQty(c.from, c.to, c.qty), c.result)
            << c.mode << c.from << c.to << c.qty;
    }
    Break("UnitConvert");
    Settings({{"SYS024", "1"}});
    EXPECT_DOUBLE_EQ(dm->ConvertLineQty("BOX", "PCS", 2), 2);

    EXPECT_DOUBLE_EQ(dm->SumQty({1.5, 2.25}), 3.75);
    Settings({{"SYS024", "2"}});
    standAloneHost.OnCounter("QtyAdd", [](const Variant& p, const Variant&) {
        return Variant(kv::VarToStr(p[3]) == "1.5,2.25" ? 9.0 : -1.0);
    });
    EXPECT_DOUBLE_EQ(dm->SumQty({1.5, 2.25}), 9);
    standAloneHost.ClearCalls();
    EXPECT_DOUBLE_EQ(dm->SumQty({}), 0);
    EXPECT_EQ(standAloneHost.CallCount("GETCOUNTER"), 0);
}

} // namespace
