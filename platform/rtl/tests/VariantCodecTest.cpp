#include "platform/rtl/VariantCodec.h"

#include "platform/rtl/Exceptions.h"
#include "testing/AllocationMeter.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kv;
using namespace std::string_literals;

namespace {

class Nothing : public IDispatch {
public:
    Variant Invoke(const AnsiString&, DispatchKind, std::span<Variant>) override { return {}; }
};

Variant Nest(int levels) {
    Variant v = "core";
    for (int i = 0; i < levels; ++i)
        v = VarArrayOf({v});
    return v;
}

// A value that uses every kind of payload, for the malformed-input sweeps.
Variant Sample() {
    Variant grid = VarArrayCreate({0, 1, -2, 0});
    VarArrayPut(grid, "row0", 0, -2);
    VarArrayPut(grid, u"wide", 1, -1);
    VarArrayPut(grid, VarArrayOf({Null(), 1.5, Currency{12345}}), 1, 0);
    return VarArrayOf({std::int64_t{-7}, true, grid, VarFromDateTime(45322.25), Variant(),
                       static_cast<std::uint16_t>(65535), VarArrayCreate({1, 2}, varByte)});
}

// The header of a one-dimensional, 0-based array of `count` variants.
std::string ArrayHeader(std::size_t count) {
    const auto high = static_cast<std::uint32_t>(count - 1);
    std::string out = "\x80\x0c\x00\x01"s + std::string(4, '\0');
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((high >> (8 * i)) & 0xFF);
    return out;
}

} // namespace

TEST(VariantCodec, RoundTripsEveryType) {
    Variant bytes = VarArrayCreate({1, 3}, varByte);
    VarArrayPut(bytes, 255, 3);
    Variant target = "referred";
    const Variant cases[] = {
        Variant(),
        Null(),
        Variant(static_cast<std::int8_t>(-128)),
        Variant(static_cast<std::uint8_t>(255)),
        Variant(static_cast<std::int16_t>(-32768)),
        Variant(static_cast<std::uint16_t>(65535)),
        Variant(std::numeric_limits<int>::min()),
        Variant(std::numeric_limits<std::uint32_t>::max()),
        Variant(std::numeric_limits<std::int64_t>::min()),
        Variant(std::numeric_limits<std::int64_t>::max()),
        Variant(true),
        Variant(false),
        Variant(1.1f),
        Variant(-0.1),
        Variant(std::numeric_limits<double>::infinity()),
        Variant(Currency{std::numeric_limits<std::int64_t>::min()}),
        VarFromDateTime(-1.25),
        Variant(""),
        Variant("a\0b\xff"s),
        Variant(AnsiString(100000, 'x')),
        Variant(u""),
        Variant(u"\u4e2d\U0001F600"),
        VarArrayOf({}),
        VarArrayCreate({1, 10}),
        VarArrayCreate({0, 1, -5, -3}),
        VarArrayCreate({0, -1, 0, 3}),
        bytes,
        Sample(),
        Nest(64),
    };
    for (const Variant& v : cases) {
        const std::string encoded = EncodeVariant(v);
        const Variant back = DecodeVariant(encoded);
        EXPECT_EQ(back.VarType(), v.VarType()) << VarToDebugString(v);
        EXPECT_EQ(back, v) << VarToDebugString(back);
        // Equality mixes numeric types; the encoding does not.
        EXPECT_EQ(EncodeVariant(back), encoded) << VarToDebugString(v);
    }
    EXPECT_EQ(EncodeVariant(VarByRef(target)), EncodeVariant(target));
}

TEST(VariantCodec, LayoutIsLittleEndianWithFixedWidths) {
    const std::pair<Variant, std::string> cases[] = {
        {Variant(), "\x00"s},
        {Variant(0x01020304), "\x03\x04\x03\x02\x01"s},
        {Variant(static_cast<std::int16_t>(-2)), "\x02\xfe\xff"s},
        {Variant(1.0), "\x05\x00\x00\x00\x00\x00\x00\xf0\x3f"s},
        {Variant("ab"), "\x40\x02\x00\x00\x00"
                        "ab"s},
        {Variant(u"a"), "\x08\x01\x00\x00\x00\x61\x00"s},
        {VarArrayOf({true}), "\x80\x0c\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x0b\x01"s},
    };
    for (const auto& [v, bytes] : cases)
        EXPECT_EQ(EncodeVariant(v), bytes) << VarToDebugString(v);
}

TEST(VariantCodec, AppendsToABuffer) {
    std::string out = "head";
    EncodeVariant(Variant(7), out);
    EXPECT_EQ(out, "head" + EncodeVariant(Variant(7)));
    EXPECT_THROW(EncodeVariant(VarArrayOf({1, Variant(std::make_shared<Nothing>())}), out),
                 EVariantError);
    EXPECT_EQ(out, "head" + EncodeVariant(Variant(7)));
}

TEST(VariantCodec, LongArraysEncodeAsTheirElementsDo) {
    // Far more values than the output is lengthened by at a time, with texts longer
    // than that among them, appended to a buffer: each element's own encoding in
    // turn. A dispatch reference near the end leaves the buffer as it was.
    Variant a = VarArrayCreate({0, 39999});
    std::string want = EncodeVariant(VarArrayCreate({0, 39999})).substr(0, 12);
    for (int i = 0; i < 40000; ++i) {
        Variant& item = a.Item(i);
        if (i % 9000 == 4500)
            item = AnsiString(30000 + i, static_cast<char>('a' + i % 26));
        else if (i % 3 == 0)
            item = std::int16_t(i);
        else
            item = i * 0.5;
        want += EncodeVariant(item);
    }
    std::string out = "head";
    EncodeVariant(a, out);
    ASSERT_EQ(out.size(), 4 + want.size());
    EXPECT_TRUE(out == "head" + want);

    a.Item(39990) = Variant(std::make_shared<Nothing>());
    out = "head";
    EXPECT_THROW(EncodeVariant(a, out), EVariantError);
    EXPECT_EQ(out, "head");
}

TEST(VariantCodec, RefusesWhatCannotTravel) {
    const Variant cases[] = {
        Variant(std::make_shared<Nothing>()),
        VarArrayOf({1, VarArrayOf({Variant(std::make_shared<Nothing>())})}),
        Nest(65),
    };
    for (const Variant& v : cases)
        EXPECT_THROW(EncodeVariant(v), EVariantError) << VarToDebugString(v);
}

TEST(VariantCodec, LongArraysOfPlainValuesKeepTypesAndSigns) {
    // Plain values of every kind at their extremes, with a text and a single among
    // them; the last elements lie within the final bytes, read value by value.
    const std::vector<Variant> kinds = {std::int8_t{-128},
                                        std::uint8_t{255},
                                        std::int16_t{-32768},
                                        std::uint16_t{65535},
                                        std::numeric_limits<int>::min(),
                                        std::numeric_limits<std::uint32_t>::max(),
                                        std::numeric_limits<std::int64_t>::min(),
                                        -0.1,
                                        Currency{-5},
                                        true,
                                        VarFromDateTime(-2.5),
                                        Null(),
                                        Variant(),
                                        "text",
                                        1.5f};
    Variant a = VarArrayCreate({0, 299});
    for (int i = 0; i < 300; ++i)
        a.Item(i) = kinds[static_cast<std::size_t>(i) % kinds.size()];
    const Variant back = DecodeVariant(EncodeVariant(a));
    for (int i = 0; i < 300; ++i) {
        const Variant& want = kinds[static_cast<std::size_t>(i) % kinds.size()];
        ASSERT_EQ(VarType(back[i]), VarType(want)) << i;
        ASSERT_EQ(back[i], want) << i;
    }

    // A Boolean of 2 within a run.
    a.Item(20) = std::uint8_t{0xAB};
    std::string bytes = EncodeVariant(a);
    const std::size_t at = bytes.find("\x11\xAB"s);
    ASSERT_NE(at, std::string::npos);
    bytes[at] = static_cast<char>(varBoolean);
    bytes[at + 1] = 2;
    EXPECT_THROW(DecodeVariant(bytes), EVariantError);
}

TEST(VariantCodec, RunsOfOneTypeEncodeValueByValue) {
    // Runs of every fixed-size type, each long enough to cross the last nine bytes
    // of the input (where values are read one by one), then a text: an array's
    // encoding is its header and each element's own encoding in turn.
    const std::vector<Variant> kinds = {Variant(),
                                        Null(),
                                        std::int8_t{-128},
                                        std::uint8_t{255},
                                        std::int16_t{-32768},
                                        std::uint16_t{65535},
                                        std::numeric_limits<int>::min(),
                                        std::numeric_limits<std::uint32_t>::max(),
                                        std::numeric_limits<std::int64_t>::min(),
                                        -0.1,
                                        1.5f,
                                        Currency{-5},
                                        true,
                                        VarFromDateTime(-2.5)};
    for (const Variant& kind : kinds) {
        for (const int n : {1, 2, 17}) {
            Variant a = VarArrayCreate({0, n});
            std::string want = EncodeVariant(VarArrayCreate({0, n})).substr(0, 12);
            for (int i = 0; i < n; ++i) {
                a.Item(i) = kind;
                want += EncodeVariant(kind);
            }
            a.Item(n) = "end";
            want += EncodeVariant(Variant("end"));
            ASSERT_EQ(EncodeVariant(a), want) << VarToDebugString(kind) << " x " << n;
            // And the run last, up to the end of the input.
            Variant tail = VarArrayCreate({0, n - 1});
            for (int i = 0; i < n; ++i)
                tail.Item(i) = kind;
            for (const Variant& v : {a, tail}) {
                const Variant back = DecodeVariant(EncodeVariant(v));
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(VarType(back[i]), VarType(kind)) << VarToDebugString(kind) << i;
                EXPECT_EQ(back, v);
            }
        }
    }

    // A Boolean of 2 anywhere in a run of Booleans.
    Variant flags = VarArrayCreate({0, 39});
    for (int i = 0; i < 40; ++i)
        flags.Item(i) = true;
    const std::string bytes = EncodeVariant(flags);
    for (const std::size_t at : {std::size_t{13}, std::size_t{13 + 2 * 20}, bytes.size() - 1}) {
        std::string bad = bytes;
        bad[at] = 2;
        EXPECT_THROW(DecodeVariant(bad), EVariantError) << at;
    }
}

TEST(VariantCodec, EveryTruncationIsRejected) {
    const std::string encoded = EncodeVariant(Sample());
    for (std::size_t n = 0; n < encoded.size(); ++n)
        EXPECT_THROW(DecodeVariant(std::string_view(encoded).substr(0, n)), EVariantError)
            << "prefix of " << n << " bytes";
}

TEST(VariantCodec, CorruptedBytesDecodeOrRaiseButNeverCrash) {
    const std::string encoded = EncodeVariant(Sample());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        for (unsigned char value : {0x00, 0x01, 0x7f, 0x80, 0xff}) {
            std::string corrupted = encoded;
            corrupted[i] = static_cast<char>(value);
            try {
                DecodeVariant(corrupted);
            } catch (const EVariantError&) {
            }
        }
    }
}

TEST(VariantCodec, MalformedInputsAreRejected) {
    const std::string arrayHead = "\x80\x0c\x00"s;
    const std::string cases[] = {
        ""s,
        "\x09"s,     // dispatch
        "\x0a"s,     // no such type
        "\xff"s,     // no such type
        "\x0b\x02"s, // Boolean other than 0 or 1
        "\x40\xff\xff\xff\xff"
        "abc"s,                                                  // text longer than the data
        "\x08\xff\xff\xff\x7f\x61\x00"s,                         // wide text longer than the data
        "\x03\x01\x00\x00\x00\x00"s,                             // a byte after the value
        "\x80\x00\x00\x01"s + std::string(8, '\0') + "\x00"s,    // element type Empty
        arrayHead + "\x00"s,                                     // no dimensions
        arrayHead + "\x03"s,                                     // three dimensions
        "\x80\x0d\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00"s, // element type 13
        arrayHead + "\x01\x05\x00\x00\x00\x02\x00\x00\x00"s,     // high bound below low - 1
        arrayHead + "\x01\x00\x00\x00\x80\xff\xff\xff\x7f"s,     // 2^32 elements
        arrayHead + "\x01\x00\x00\x00\x00\xff\xff\xff\x0f" + std::string(16, '\0'), // too many
        arrayHead + "\x02\x00\x00\x00\x00\xff\xff\xff\xff" // an empty first dimension ...
                    "\x00\x00\x00\x80\xff\xff\xff\x7f"s,   // ... and 2^32 in the second
    };
    for (const std::string& bytes : cases)
        EXPECT_THROW(DecodeVariant(bytes), EVariantError) << testing::PrintToString(bytes);

    // 64 nested levels decode, 65 do not.
    std::string deep = EncodeVariant(Nest(64));
    EXPECT_NO_THROW(DecodeVariant(deep));
    const std::string oneElementArray = arrayHead + "\x01" + std::string(8, '\0');
    EXPECT_THROW(DecodeVariant(oneElementArray + deep), EVariantError);
}

TEST(VariantCodec, CountsClaimingTheWholeInputCostMemoryInProportionToTheInput) {
    // Nested arrays, each claiming as many elements as bytes follow its header, then
    // Empty values: an inner claim overlaps the bytes its outer array's later
    // elements need, so at most one variant per input byte is ever held.
    struct Case {
        int levels;
        std::size_t size;
    };
    for (const Case c : {Case{64, 64 * 1024}, Case{60, 3720}}) {
        std::string bytes;
        for (int level = 0; level < c.levels; ++level)
            bytes += ArrayHeader(c.size - bytes.size() - 12);
        bytes.resize(c.size, '\0');

        kvtest::TAllocationMeter meter;
        EXPECT_THROW(DecodeVariant(bytes), EVariantError);
        EXPECT_LT(meter.PeakBytes(), static_cast<std::int64_t>(sizeof(Variant) * c.size + 4096))
            << c.levels << " levels in " << c.size << " bytes";
    }
}

TEST(VariantCodec, ArraysNeedOnlyOneByteAnElement) {
    // An inner array of Empty values that, with the outer array's last element,
    // fills the input exactly; one element more is beyond its data.
    for (const int n : {1, 20, 1000}) {
        const std::string bytes = EncodeVariant(VarArrayOf({VarArrayCreate({1, n}), Variant()}));
        EXPECT_EQ(DecodeVariant(bytes), VarArrayOf({VarArrayCreate({1, n}), Variant()}));
        std::string more = bytes;
        more[12 + 8] = static_cast<char>(more[12 + 8] + 1); // the inner high bound
        EXPECT_THROW(DecodeVariant(more), EVariantError) << n;
    }
}

TEST(VariantCodec, DecodedPlainValuesStayPlainUntilAnElementIsWritten) {
    // Numbers and Nulls, the last of them within the final bytes (read the checked
    // way); the same with a text among them.
    Variant numbers = VarArrayCreate({0, 40});
    for (int i = 0; i <= 40; ++i)
        numbers.Item(i) = i % 3 == 0 ? Variant(i * 0.5) : i % 3 == 1 ? Variant(i) : Null();
    Variant withText = numbers;
    withText.Item(7) = "text";
    const auto plain = [](const Variant& v) {
        return detail::VariantAccess::Array(v).items.AllPlain();
    };

    Variant decoded = DecodeVariant(EncodeVariant(numbers));
    EXPECT_EQ(decoded, numbers);
    EXPECT_TRUE(plain(decoded));
    EXPECT_FALSE(plain(DecodeVariant(EncodeVariant(withText))));
    EXPECT_TRUE(plain(DecodeVariant(EncodeVariant(VarArrayOf({VarArrayOf({1, 2.5})})))[0]));

    // A written element may now hold storage (a text too long to keep inline): the
    // array forgets, and frees it element by element; its copies keep their value.
    const Variant copy = decoded;
    decoded.Item(3) = AnsiString(100, 'x');
    EXPECT_FALSE(plain(decoded));
    EXPECT_TRUE(plain(copy));
    EXPECT_EQ(copy, numbers);
    EXPECT_EQ(decoded[3], Variant(AnsiString(100, 'x')));
}

TEST(VariantCodec, AValueDecodesToAtMost32BytesForEachByteOfItsEncoding) {
    // An array of Nulls: a byte each in, a variant each out.
    constexpr std::size_t count = 512 * 1024;
    const std::string nulls = ArrayHeader(count) + std::string(count, '\x01');
    {
        kvtest::TAllocationMeter meter;
        EXPECT_THROW(DecodeVariant(nulls), EVariantError);
        EXPECT_LT(meter.PeakBytes(), static_cast<std::int64_t>(DecodedBytesPerByte * nulls.size() +
                                                               DecodedBytesSlack));
    }
    // A few hundred Nulls, and Nulls beside the values that make up real arguments,
    // decode as before.
    const Variant few = VarArrayCreate({0, 399});
    EXPECT_EQ(DecodeVariant(EncodeVariant(few)), few);
    Variant mixed = VarArrayCreate({0, 9999});
    for (int i = 0; i < 10000; i += 2)
        VarArrayPut(mixed, Variant(AnsiString("RM-1001")), i);
    EXPECT_EQ(DecodeVariant(EncodeVariant(mixed)), mixed);
}
