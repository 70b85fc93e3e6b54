// GB to BIG5 conversion by the table file and by the language library, each beside plain
// iconv on the same texts.
//
// BM_LanguageTable: 1 MB of GB text through the table converter (the table file beside
// the executable, loaded before the timing), beside one iconv pass decoding the text from
// code page 936 (iconv from 936 straight to 950 stops at every Simplified-only character
// and would make a slow baseline). BM_LanguageTranslator: 400 short form texts (captions,
// hints) one by one through the library, as a form's walk hands them over, beside iconv
// from 936 to 950 on each ('?' for a character 950 lacks).
#include "Paired.h"
#include "platform/rtl/CodePage.h"
#include "services/Language_Convert.h"
#include "services/TranslatorU.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <iconv.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Texts of the return form, in GB.
const std::vector<std::string>& FormTexts() {
    static const std::vector<std::string> texts = [] {
        const char* utf8[] = {
            "采购退货单", "交易信息",   "发票信息",  "单据日期",
            "供应商",     "退货数量",   "单价",      "金额",
            "税额",       "仓库",       "批号",      "备注",
            "确认",       "审核",       "作废",      "查询",
            "新增",       "修改",       "删除",      "打印",
            "导出",       "为众人着想", "头发",      "后来",
            "这里",       "公里",       "是否继续?", "单据已被其他用户修改，请重新查询",
        };
        std::vector<std::string> out;
        for (int copy = 0; copy < 15; ++copy)
            for (const char* t : utf8)
                out.push_back(kv::Utf8ToAnsi(t, 936));
        out.resize(400, out.front());
        return out;
    }();
    return texts;
}

const std::string& LongText() {
    static const std::string text = [] {
        std::string out;
        std::mt19937 rng(7);
        const std::vector<std::string>& texts = FormTexts();
        while (out.size() < 1024 * 1024)
            out += texts[rng() % texts.size()] + " A-" + std::to_string(rng() % 1000) + "\r\n";
        return out;
    }();
    return text;
}

class RawIconv {
public:
    explicit RawIconv(const char* to) : cd_(::iconv_open(to, "CP936")) {}
    ~RawIconv() { ::iconv_close(cd_); }
    RawIconv(const RawIconv&) = delete;
    RawIconv& operator=(const RawIconv&) = delete;

    // Converts into `out` (large enough); an unconvertible character gives one '?'.
    std::size_t Convert(const std::string& in, std::string& out) const {
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* ip = const_cast<char*>(in.data());
        std::size_t left = in.size();
        char* op = out.data();
        std::size_t room = out.size();
        while (left > 0 && ::iconv(cd_, &ip, &left, &op, &room) == static_cast<std::size_t>(-1)) {
            if (errno != EILSEQ && errno != EINVAL)
                break;
            const std::size_t skip = left >= 2 ? 2 : 1;
            ip += skip;
            left -= skip;
            *op++ = '?';
            --room;
        }
        return static_cast<std::size_t>(op - out.data());
    }

private:
    iconv_t cd_;
};

void BM_LanguageTable(benchmark::State& state) {
    const std::string& text = LongText();
    benchmark::DoNotOptimize(vorx::ConvertGBToBIG5("\xB0\xA1")); // loads the table
    const RawIconv iconv("WCHAR_T");
    std::string out(text.size() * 4, '\0');
    kvbench::RunPaired(
        state, [&] { benchmark::DoNotOptimize(iconv.Convert(text, out)); },
        [&] { benchmark::DoNotOptimize(vorx::ConvertGBToBIG5(text)); });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LanguageTable)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LanguageTranslator(benchmark::State& state) {
    const std::vector<std::string>& texts = FormTexts();
    const vorx::TTranslator translator;
    const RawIconv iconv("CP950");
    std::string out(256, '\0');
    kvbench::RunPaired(
        state,
        [&] {
            for (const std::string& t : texts)
                benchmark::DoNotOptimize(iconv.Convert(t, out));
        },
        [&] {
            for (const std::string& t : texts)
                benchmark::DoNotOptimize(translator.GBToBIG5(t));
        });
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}
BENCHMARK(BM_LanguageTranslator)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
