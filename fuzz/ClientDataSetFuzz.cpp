// A client dataset driven against a hostile server: every packet the server
// answers comes from the input, and so do the operations the client runs.
//
// Input: one byte PacketRecords choice; one byte N, then N answers (u16 length,
// the packet bytes, one byte for the RecsOut the server claims); then operations,
// one byte each plus their arguments (see Step). Once its answers are used up the
// server repeats the last one without its rows, MORE as it was: a server that
// says "more" and never delivers.
//
// Oracle, for any input:
//   - every operation either completes or raises a platform exception (kv::Exception);
//     nothing else escapes, nothing crashes;
//   - the client does not keep asking a server whose packets bring no rows: at
//     most kEmptyAnswers such answers per operation;
//   - in browse state, RecNo lies within 0..RecordCount, and the content
//     (DataPacket) loaded into a second dataset gives the same content again (row
//     ids aside: each dataset numbers its rows).
#include "fuzz/FuzzSupport.h"
#include "fuzz/PacketSamples.h"
#include "platform/data/DBClient.h"
#include "platform/data/Fields.h"
#include "platform/rtl/Exceptions.h"

using namespace kv;

namespace {

constexpr int kEmptyAnswers = 64;

struct Answer {
    std::string packet;
    std::uint8_t recsOut = 0;
};

class THostileServer : public IProviderLink {
public:
    explicit THostileServer(std::vector<Answer> answers) : answers_(std::move(answers)) {}

    void StartOperation() { emptyRepeats_ = 0; }

    TDataPacket GetRecords(int, int& recsOut, int, const AnsiString&, Variant&, Variant&) override {
        return Next(recsOut);
    }
    TDataPacket ApplyUpdates(const TDataPacket&, int, int& errorCount, Variant&) override {
        return Next(errorCount);
    }
    Variant DataRequest(const Variant&) override { return Variant(); }

private:
    TDataPacket Next(int& count) {
        if (answers_.empty())
            throw EDatabaseError("The server is gone");
        if (next_ < answers_.size()) {
            const Answer& a = answers_[next_++];
            count = a.recsOut == 0xFF ? -1 : a.recsOut;
            last_ = DecodeDataPacket(a.packet); // EDatabaseError, as the real link raises
            last_.Rows.clear();
            return DecodeDataPacket(a.packet);
        }
        if (++emptyRepeats_ > kEmptyAnswers)
            kvfuzz::Fail("the client keeps fetching from a server whose packets bring no rows");
        count = 0;
        return last_;
    }

    std::vector<Answer> answers_;
    std::size_t next_ = 0;
    TDataPacket last_;
    int emptyRepeats_ = 0;
};

TField* PickField(TDataSet& ds, kvfuzz::TInput& in) {
    const int n = ds.FieldCount();
    return n == 0 ? nullptr
                  : ds.Fields().Fields(static_cast<int>(in.Below(static_cast<std::uint32_t>(n))));
}

Variant PickValue(kvfuzz::TInput& in) {
    switch (in.Byte() % 5) {
    case 0:
        return Null();
    case 1:
        return static_cast<int>(in.U32());
    case 2:
        return static_cast<double>(static_cast<std::int32_t>(in.U32())) / 16;
    case 3:
        return in.Flag();
    default:
        return AnsiString(in.ShortText());
    }
}

// One operation on `ds` (the top dataset or a nested one).
void Step(TClientDataSet& ds, kvfuzz::TInput& in) {
    switch (in.Byte() % 20) {
    case 0:
        return ds.Open();
    case 1:
        return ds.Close();
    case 2:
        return ds.First();
    case 3:
        return ds.Next();
    case 4:
        return ds.Prior();
    case 5:
        return ds.Last();
    case 6:
        (void)ds.MoveBy(static_cast<std::int8_t>(in.Byte()));
        return;
    case 7:
        if (TField* f = PickField(ds, in))
            (void)ds.Locate(f->FieldName(), PickValue(in), {});
        return;
    case 8:
        return ds.Edit();
    case 9:
        return ds.Append();
    case 10:
        if (TField* f = PickField(ds, in))
            f->SetValue(PickValue(in));
        return;
    case 11:
        return ds.Post();
    case 12:
        return ds.Cancel();
    case 13:
        return ds.Delete();
    case 14:
        (void)ds.ApplyUpdates(in.Byte() == 0xFF ? -1 : in.Byte() % 4);
        return;
    case 15:
        (void)ds.GetNextPacket();
        return;
    case 16:
        return ds.CancelUpdates();
    case 17:
        if (TField* f = PickField(ds, in))
            ds.SetIndexFieldNames(f->FieldName());
        return;
    case 18:
        ds.SetFilter(AnsiString(in.ShortText()));
        ds.SetFiltered(in.Flag());
        return;
    default:
        (void)ds.RecordCount();
        return;
    }
}

// The dataset of the first dataset field of `top`, opened on it; null when none.
std::unique_ptr<TClientDataSet> OpenNested(TClientDataSet& top) {
    if (!top.Active())
        return nullptr;
    for (TField* f : top.Fields())
        if (auto* field = dynamic_cast<TDataSetField*>(f)) {
            auto nested = std::make_unique<TClientDataSet>(nullptr);
            nested->SetDataSetField(field);
            nested->Open();
            return nested;
        }
    return nullptr;
}

void CheckBrowseState(TClientDataSet& ds) {
    if (ds.State() != dsBrowse)
        return;
    const int count = ds.RecordCount();
    kvfuzz::Check(count >= 0 && ds.RecNo() >= 0 && ds.RecNo() <= count,
                  "record number outside the records");
}

void CheckContent(TClientDataSet& ds) {
    if (ds.State() != dsBrowse)
        return;
    const TDataPacket content = ds.DataPacket();
    const std::string bytes = kvfuzz::EncodeWithoutRowIds(content);
    TClientDataSet copy(nullptr);
    copy.SetDataPacket(content);
    kvfuzz::Check(kvfuzz::EncodeWithoutRowIds(copy.DataPacket()) == bytes,
                  "content changes when loaded again");
}

} // namespace

void kvfuzz::Init() {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kvfuzz::TInput in(data, size);
    static const int packetRecords[] = {-1, 0, 1, 2, 5};
    const int records = packetRecords[in.Below(5)];
    std::vector<Answer> answers(in.Byte() % 8);
    for (Answer& a : answers) {
        const std::uint32_t n = in.Byte() | (std::uint32_t{in.Byte()} << 8);
        a.packet = std::string(in.Take(n));
        a.recsOut = in.Byte();
    }
    auto server = std::make_shared<THostileServer>(std::move(answers));
    TClientDataSet top(nullptr);
    top.SetProviderLink(server);
    top.SetPacketRecords(records);
    std::unique_ptr<TClientDataSet> nested;
    while (!in.Empty()) {
        const std::uint8_t target = in.Byte();
        server->StartOperation();
        try {
            if (target == 0xFE) {
                nested = OpenNested(top);
                continue;
            }
            TClientDataSet& ds = (target & 1) && nested ? *nested : top;
            Step(ds, in);
            CheckBrowseState(ds);
        } catch (const Exception&) {
        }
    }
    server->StartOperation();
    try {
        CheckContent(top);
    } catch (const Exception&) {
        kvfuzz::Fail("the content of an open dataset cannot be loaded again");
    }
    nested.reset();
    return 0;
}

std::vector<std::string> kvfuzz::Seeds() {
    TDataPacket more = SampleDocument();
    TDataPacket last = SampleDocument();
    last.Properties.clear();
    TDataPacket errors = SampleErrors();
    errors.Properties.clear();
    const auto answer = [](kvfuzz::TScript& s, const TDataPacket& p, std::uint8_t recsOut) {
        const std::string bytes = EncodeDataPacket(p);
        s.Byte(static_cast<std::uint8_t>(bytes.size()))
            .Byte(static_cast<std::uint8_t>(bytes.size() >> 8));
        s.Raw(bytes).Byte(recsOut);
    };
    std::vector<std::string> seeds;
    // Open, walk, edit, apply (answered with errors), nested walk.
    {
        kvfuzz::TScript s;
        s.Byte(0).Byte(3);
        answer(s, more, 3);
        answer(s, last, 3);
        answer(s, errors, 3);
        s.Byte(0).Byte(0).Byte(0).Byte(5).Byte(0).Byte(2).Byte(0).Byte(3);
        s.Byte(0).Byte(8).Byte(0).Byte(10).Byte(1).Byte(1).U32(42).Byte(0).Byte(11);
        s.Byte(0xFE)
            .Byte(1)
            .Byte(2)
            .Byte(1)
            .Byte(3)
            .Byte(1)
            .Byte(9)
            .Byte(1)
            .Byte(10)
            .Byte(0)
            .Byte(4)
            .ShortText("SN-new")
            .Byte(1)
            .Byte(11);
        s.Byte(0).Byte(14).Byte(0xFF);
        s.Byte(0)
            .Byte(7)
            .Byte(0)
            .Byte(4)
            .ShortText("R002")
            .Byte(0)
            .Byte(18)
            .ShortText("N > 1")
            .Byte(1);
        seeds.push_back(s.Done());
    }
    // Packets of one row with "more" for ever: Last and Locate must stop.
    {
        kvfuzz::TScript s;
        s.Byte(2).Byte(1);
        answer(s, more, 1);
        s.Byte(0).Byte(0).Byte(0).Byte(5);
        seeds.push_back(s.Done());
        kvfuzz::TScript t;
        t.Byte(2).Byte(1);
        answer(t, more, 1);
        t.Byte(0).Byte(0).Byte(0).Byte(7).Byte(0).Byte(4).ShortText("none");
        seeds.push_back(t.Done());
    }
    return seeds;
}
