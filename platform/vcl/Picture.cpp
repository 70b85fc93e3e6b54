/*
 * Turns bitmaps and pictures into bytes for the streamed Data property and reads them back. A
 * bitmap's data is a 4-byte little-endian length followed by what SaveToStream writes; a picture's
 * data adds a leading name-length byte and the name "TBitmap". Readers also accept a bare file
 * starting with "BM". TPicture creates its bitmap on the first Bitmap() call, turns the bitmap's
 * change event into its own OnChange, and treats a missing bitmap as empty: zero size, empty data,
 * nothing saved.
 */
#include "platform/vcl/Graphics.h"

#include <sstream>

namespace kv {

KV_IMPLEMENT_CLASS(TPicture,
                   [](auto& c) { c.Property("Data", &TPicture::Data, &TPicture::SetData); });

namespace {

constexpr std::size_t SizeFieldLength = 4;

// Builds the value low byte first, e.g. bytes 0x10 0x02 0x00 0x00 give 528; the caller must have
// checked that four bytes exist.
std::uint32_t ReadSize(std::string_view bytes) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < SizeFieldLength; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return v;
}

bool IsBmpFile(std::string_view bytes) {
    return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

} // namespace

// ---- TBitmap data -------------------------------------------------------------------

AnsiString TBitmap::Data() const {
    std::ostringstream out;
    SaveToStream(out);
    const std::string file = out.str();
    AnsiString data(SizeFieldLength, '\0');
    const auto size = static_cast<std::uint32_t>(file.size());
    // Writes the length low byte first, the order ReadSize reads it back.
    for (std::size_t i = 0; i < SizeFieldLength; ++i)
        data[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    return data + file;
}

void TBitmap::SetData(const AnsiString& Value) {
    std::string_view bytes = Value;
    // The prefix is stripped only when the bytes do not already begin like a BMP file and the
    // prefix equals the length of the rest exactly; otherwise the whole value is loaded as is.
    if (!IsBmpFile(bytes) && bytes.size() >= SizeFieldLength &&
        ReadSize(bytes) == bytes.size() - SizeFieldLength)
        bytes.remove_prefix(SizeFieldLength);
    std::istringstream in{std::string(bytes)};
    LoadFromStream(in);
}

// ---- TPicture -------------------------------------------------------------------------

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

TBitmap* TPicture::Bitmap() {
    if (!bitmap_) {
        bitmap_ = New<TBitmap>();
        // With this hook, any change the bitmap reports, including one from Assign in SetBitmap,
        // raises the picture's OnChange.
        bitmap_->OnChange = {this, &TPicture::BitmapChanged};
    }
    return bitmap_.get();
}

void TPicture::SetBitmap(TBitmap* Value) {
    if (!Value) {
        bitmap_.reset();
        Changed();
        return;
    }
    // A non-null Value is copied into the picture's own bitmap; the picture keeps ownership of its
    // bitmap rather than taking Value.
    Bitmap()->Assign(Value);
}

int TPicture::Width() const {
    return bitmap_ ? bitmap_->Width() : 0;
}

int TPicture::Height() const {
    return bitmap_ ? bitmap_->Height() : 0;
}

void TPicture::Assign(TPersistent* Source) {
    if (!Source) {
        SetBitmap(nullptr);
        return;
    }
    if (auto* picture = dynamic_cast<TPicture*>(Source)) {
        SetBitmap(picture->Graphic());
        return;
    }
    if (auto* bitmap = dynamic_cast<TBitmap*>(Source)) {
        SetBitmap(bitmap);
        return;
    }
    TPersistent::Assign(Source);
}

void TPicture::LoadFromFile(const AnsiString& FileName) {
    Bitmap()->LoadFromFile(FileName);
}

void TPicture::SaveToFile(const AnsiString& FileName) const {
    if (bitmap_)
        bitmap_->SaveToFile(FileName);
}

AnsiString TPicture::Data() const {
    if (!bitmap_)
        return {};
    const std::string name = "TBitmap";
    // A bitmap whose data is 100 bytes gives 1 + 7 + 100 bytes, the first byte holding 7.
    return AnsiString(1, static_cast<char>(name.size())) + name + bitmap_->Data();
}

void TPicture::SetData(const AnsiString& Value) {
    std::string_view bytes = Value;
    if (bytes.empty()) {
        SetBitmap(nullptr);
        return;
    }
    if (!IsBmpFile(bytes)) {
        // The first byte is the name length; a bare BMP file skips this header and goes straight
        // to the bitmap.
        const auto length = static_cast<unsigned char>(bytes[0]);
        if (bytes.size() < 1u + length)
            throw EInvalidGraphic("Unknown picture format");
        const std::string_view name = bytes.substr(1, length);
        if (!SameName(name, "TBitmap"))
            throw EInvalidGraphic("Unknown picture format: " + AnsiString(name));
        bytes.remove_prefix(1u + length);
    }
    Bitmap()->SetData(AnsiString(bytes));
}

void TPicture::BitmapChanged(TObject*) {
    Changed();
}

void TPicture::Changed() {
    CallEvent(OnChange, this);
}

} // namespace kv
