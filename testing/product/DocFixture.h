#pragma once
// A small header-and-lines document served by a memory provider: header K (key),
// FLAG, TI004 and TI005 (texts), AMT (float) and the lines LINES with K and LINE
// (keys), FLAG and QTY. Header "A" (FLAG -8) has the lines 1 (FLAG -1) and 2
// (FLAG 5); header "B" (FLAG 0) has none.
#include "platform/data/DBClient.h"
#include "testing/MemoryProvider.h"
#include "testing/product/MachineFixture.h"

#include <filesystem>
#include <string>

namespace vorxtest {

inline kv::TFieldDesc Desc(const char* name, kv::TFieldType type, int size = 0, bool key = false) {
    kv::TFieldDesc d;
    d.Name = name;
    d.DataType = type;
    d.Size = size;
    if (key)
        d.ProviderFlags = kv::TProviderFlag::pfInKey | kv::TProviderFlag::pfInWhere;
    return d;
}

inline kv::TPacketRow Row(std::vector<kv::Variant> values) {
    kv::TPacketRow r;
    r.Values = std::move(values);
    return r;
}

inline kv::TFieldDescs DocFields() {
    kv::TFieldDesc lines = Desc("LINES", kv::ftDataSet);
    lines.Fields = {Desc("K", kv::ftString, 4, true), Desc("LINE", kv::ftString, 4, true),
                    Desc("FLAG", kv::ftInteger), Desc("QTY", kv::ftFloat)};
    return {Desc("K", kv::ftString, 4, true), Desc("FLAG", kv::ftInteger),
            Desc("TI004", kv::ftString, 10),  Desc("TI005", kv::ftString, 10),
            Desc("AMT", kv::ftFloat),         lines};
}

inline kv::TPacketRows DocRows() {
    using kv::Variant;
    kv::TPacketRow a =
        Row({Variant("A"), Variant(-8), Variant("x"), Variant(" "), Variant(1.5), Variant()});
    a.Detail(5) = {Row({Variant("A"), Variant("1"), Variant(-1), Variant(2.0)}),
                   Row({Variant("A"), Variant("2"), Variant(5), Variant(3.0)})};
    kv::TPacketRow b =
        Row({Variant("B"), Variant(0), Variant("y"), Variant("z"), Variant(), Variant()});
    return {a, b};
}

// The header cdsMain and its lines cdsBody1 on a fresh provider, opened.
class DocFixture : public MachineFixture {
protected:
    void SetUp() override {
        SetMachine({{"ClientPath", "C:\\Calvero"}});
        head->SetName("cdsMain");
        head->SetProvider(&provider);
        head->Open();
        body->SetName("cdsBody1");
        body->SetDataSetField(static_cast<kv::TDataSetField*>(head->FieldByName("LINES")));
        body->Open();
    }

    kvtest::TMemoryProvider provider{"pvdMain", DocFields(), DocRows()};
    kv::Owned<kv::TComponent> owner = kv::New<kv::TComponent>(nullptr);
    kv::TClientDataSet* head = kv::NewComponent<kv::TClientDataSet>(*owner);
    kv::TClientDataSet* body = kv::NewComponent<kv::TClientDataSet>(*owner);
};

} // namespace vorxtest
