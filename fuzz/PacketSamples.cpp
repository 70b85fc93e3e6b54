/*
 * Builds the sample packets that seed the data harnesses. The field layout is a header of scalar
 * fields plus a dataset field qryBody, which holds the lines and nests qryFoot for the serial
 * numbers. The row builders follow that layout: Document fills the header in field order, Line
 * fills qryBody (LK, LQ, qryFoot), and Serial fills qryFoot (SN). Nested rows attach through
 * Detail at the index of their dataset field. The delta and error samples reuse the same
 * documents, adding statuses, row ids, old values and errors.
 */
#include "fuzz/PacketSamples.h"

using namespace kv;

namespace kvfuzz {

namespace {

TFieldDesc Field(const char* name, TFieldType type, int size = 0) {
    TFieldDesc f;
    f.Name = name;
    f.DataType = type;
    f.Size = size;
    return f;
}

TPacketRow Row(std::vector<Variant> values) {
    TPacketRow row;
    row.Values = std::move(values);
    return row;
}

TPacketRow Serial(const char* sn) {
    return Row({AnsiString(sn)});
}

TPacketRow Line(const char* key, double qty, std::vector<TPacketRow> serials) {
    // The quantity is multiplied by 10000 before it becomes the Currency value, so 0.5 gives 5000.
    // The empty third value is the qryFoot slot.
    TPacketRow row = Row({AnsiString(key), Currency{static_cast<std::int64_t>(qty * 10000)}, {}});
    if (!serials.empty())
        row.Detail(2) = std::move(serials);
    return row;
}

TPacketRow Document(const char* key, int n, std::vector<TPacketRow> lines) {
    // Every value follows SampleFields order and is derived from n, so documents differ: n = 2
    // gives Q 2.5, B true, L 17179869184 and S -2. The last, empty value is the qryBody slot at
    // index 11.
    TPacketRow row = Row({AnsiString(key),
                          n,
                          n * 1.25,
                          Currency{n * 10000LL},
                          n % 2 == 0,
                          VarFromDateTime(45000 + n),
                          WideString(u"\u9000\u8D27"),
                          std::int64_t{n} << 33,
                          std::int16_t(-n),
                          AnsiString("memo\r\nline"),
                          AnsiString("\x00\x01\xFF", 3),
                          {}});
    if (!lines.empty())
        row.Detail(11) = std::move(lines);
    return row;
}

std::shared_ptr<const TUpdateError> Error(TUpdateKind kind, const char* message, int code) {
    auto e = std::make_shared<TUpdateError>();
    e->UpdateKind = kind;
    e->Message = message;
    e->ErrorCode = code;
    e->PreviousError = code - 1;
    e->Context = "PURTI";
    return e;
}

// Recurses through Nested, so rows at every depth are cleared.
void ClearRowIds(TPacketRows& rows) {
    for (TPacketRow& row : rows) {
        row.RowId = 0;
        for (TNestedRows& nested : row.Nested)
            ClearRowIds(nested.Rows);
    }
}

} // namespace

// The packet is taken by value, so the caller's copy keeps its row ids.
std::string EncodeWithoutRowIds(TDataPacket packet) {
    ClearRowIds(packet.Rows);
    return EncodeDataPacket(packet);
}

TFieldDescs SampleFields() {
    TFieldDesc key = Field("K", TFieldType::ftString, 10);
    // Flags and attributes are set from raw bit values.
    key.ProviderFlags = TProviderFlags::FromBits(0x07);
    key.Attributes = TFieldAttributes::FromBits(0x04);
    TFieldDesc lq = Field("LQ", TFieldType::ftBCD, 4);
    lq.Precision = 18;
    TFieldDesc foot = Field("qryFoot", TFieldType::ftDataSet);
    foot.Fields = {Field("SN", TFieldType::ftString, 20)};
    TFieldDesc body = Field("qryBody", TFieldType::ftDataSet);
    body.Fields = {Field("LK", TFieldType::ftString, 4), lq, foot};
    return {key,
            Field("N", TFieldType::ftInteger),
            Field("Q", TFieldType::ftFloat),
            Field("C", TFieldType::ftCurrency),
            Field("B", TFieldType::ftBoolean),
            Field("D", TFieldType::ftDateTime),
            Field("W", TFieldType::ftWideString, 8),
            Field("L", TFieldType::ftLargeint),
            Field("S", TFieldType::ftSmallint),
            Field("M", TFieldType::ftMemo),
            Field("Y", TFieldType::ftBlob),
            body};
}

TDataPacket SampleDocument() {
    TDataPacket p;
    p.Fields = SampleFields();
    p.Rows = {Document("R001", 1,
                       {Line("0001", 2, {Serial("SN-1"), Serial("SN-2")}), Line("0002", 0.5, {})}),
              Document("R002", 2, {}), Document("R003", 3, {Line("0001", 7, {Serial("SN-9")})})};
    // The second document's Q value becomes Null, so the sample includes a null field.
    p.Rows[1].Values[2] = Null();
    p.Properties[PacketPropMore] = true;
    return p;
}

TDataPacket SampleDelta() {
    TDataPacket p;
    p.Fields = SampleFields();
    TPacketRow inserted = Document("R004", 4, {Line("0001", 1, {Serial("SN-4")})});
    inserted.Status = TUpdateStatus::usInserted;
    inserted.RowId = 4;
    // The inserted document's first line is marked inserted too, with its own id; ids stay
    // distinct across levels (1, 2, 3, 4, 5, 7).
    inserted.Detail(11)[0].Status = TUpdateStatus::usInserted;
    inserted.Detail(11)[0].RowId = 5;

    TPacketRow modified = Document("R001", 1, {});
    modified.Status = TUpdateStatus::usModified;
    modified.RowId = 1;
    // The old values are copied before the change, then only N (index 1) moves from 1 to 10 and is
    // the only field flagged in Changed.
    modified.OldValues = modified.Values;
    modified.Values[1] = 10;
    modified.Changed = std::vector<bool>(modified.Values.size(), false);
    modified.Changed[1] = true;

    TPacketRow master = Document("R002", 2, {});
    master.RowId = 2; // unmodified, carrying a changed line
    // A deleted line under an unmodified master, so the delta carries a change only at the nested
    // level.
    TPacketRow line = Line("0003", 3, {});
    line.Status = TUpdateStatus::usDeleted;
    line.RowId = 7;
    master.Detail(11) = {line};

    TPacketRow deleted = Document("R003", 3, {});
    deleted.Status = TUpdateStatus::usDeleted;
    deleted.RowId = 3;
    p.Rows = {inserted, modified, master, deleted};
    return p;
}

TDataPacket SampleErrors() {
    TDataPacket p = SampleDelta();
    p.Rows[0].Error = Error(TUpdateKind::ukInsert, "Duplicate key", 19);
    p.Rows[1].Error = Error(TUpdateKind::ukModify, "Record changed by another user", 7);
    // This error sits on the nested deleted line, not on its master row.
    p.Rows[2].Detail(11)[0].Error = Error(TUpdateKind::ukDelete, "Locked", 5);
    // Drops the deleted document R003, so the error packet keeps three rows: the inserted one, the
    // modified one and the master.
    p.Rows.pop_back();
    p.Properties[PacketPropRolledBack] = true;
    return p;
}

} // namespace kvfuzz
