// Tagged files against raw zlib on the same body of about 20 MB:
//   write_ratio: a compressing memory write with Close / raw deflate of the plain body
//   read_ratio:  construction over the stored bytes, inflate and a full tag and
//                accessor pass / raw inflate of the same compressed body
// Bounds (release build): write_ratio <= 1.2, read_ratio <= 1.3.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "base/Time.h"
#include "foundation/FileXML.h"
#include "foundation/NatImg.h"

namespace {

// Generates product records with numbers, text and binary data, writes them to a tagged file in
// memory, and times the writing and the reading back against zlib working on the same bytes. Item
// holds one record: Write emits its tags and Exchange takes them in again in the same order.
// MakeItems fills the records, WriteItems and ReadItems each handle a whole file, and Body cuts
// out the section that zlib is given. A compressed file must first read back equal, so nothing is
// timed on a broken round trip.
struct Item {
    int32_t id = 0;
    uint32_t mask = 0;  // written in hexadecimal
    uint32_t count = 0;
    uint64_t serial = 0;
    double price = 0;
    float weight = 0;
    bool enabled = false;
    std::string code;
    CString name;
    CString note;
    wchar_t model[32] = {};
    int64_t modified = 0;
    std::vector<int32_t> ports;
    std::vector<uint8_t> data;
    CNatImg image;
    CPoint location;

    // Prices and weights are compared exactly, so their text form has to restore the same binary
    // value. The size test stands before memcmp, and && stops at the first difference, so memcmp
    // runs only on images of equal length.
    bool operator==(const Item& o) const {
        return id == o.id && mask == o.mask && count == o.count && serial == o.serial && price == o.price &&
               weight == o.weight && enabled == o.enabled && code == o.code && name == o.name && note == o.note &&
               std::wcscmp(model, o.model) == 0 && modified == o.modified && ports == o.ports && data == o.data &&
               image.GetSize() == o.image.GetSize() &&
               std::memcmp(image.GetData(), o.image.GetData(), image.GetSize()) == 0 && location == o.location;
    }

    // Offers the current tag to one field after another; || stops at the first call that returns
    // true, so the fields after it are not tried.
    bool Exchange(CFileXML& f) {
        return f.ExchangeInt("ID", id, true) || f.ExchangeUInt("MASK", mask, true) ||
               f.ExchangeUInt("COUNT", count, true) || f.ExchangeUInt64("SERIAL", serial, true) ||
               f.ExchangeDouble("PRICE", price, true) || f.ExchangeFloat("WEIGHT", weight, true) ||
               f.ExchangeBool("ENABLED", enabled) || f.ExchangeStringA("CODE", code) ||
               f.ExchangeString("NAME", name, true) || f.ExchangeString("NOTE", note, true) ||
               f.ExchangeStringBuffer("MODEL", model, 32) || f.ExchangeTime("MODIFIED", modified) ||
               f.ExchangeIntList("PORTS", ports) || f.ExchangeData(data) || f.ExchangeImage("NATIMAGE", image) ||
               f.ExchangePoint(location);
    }

    // Makes the same calls as Exchange, but on a file opened for writing. Here each call has to
    // run, so the results are ignored instead of being chained with ||.
    void Write(CFileXML& f) {
        f.WriteTag("ITEM");
        f.ExchangeInt("ID", id, true);
        // Catalog files carry masks in hexadecimal; the writer itself writes decimal.
        char hex[40] = "<MASK>0x";
        // The opening text fills 8 characters, so the digits start at hex + 8. A 32-bit value
        // needs at most 8 hexadecimal digits, so the 12 places offered suffice and the closing tag
        // still ends within the array. A mask of 255 adds "ff", 18 characters in all.
        char* p = std::to_chars(hex + 8, hex + 20, mask, 16).ptr;
        // Copies exactly 8 characters and no terminating null, so the length has to be passed to
        // Append.
        std::memcpy(p, "</MASK>\n", 8);
        f.Append(hex, size_t(p + 8 - hex));
        uint32_t skipMask = 0;
        f.ExchangeUInt("MASK", skipMask, true);  // nothing: keeps the chain's order
        f.ExchangeUInt("COUNT", count, true);
        f.ExchangeUInt64("SERIAL", serial, true);
        f.ExchangeDouble("PRICE", price, true);
        f.ExchangeFloat("WEIGHT", weight, true);
        f.ExchangeBool("ENABLED", enabled);
        f.ExchangeStringA("CODE", code);
        f.ExchangeString("NAME", name, true);
        f.ExchangeString("NOTE", note, true);
        f.ExchangeStringBuffer("MODEL", model, 32);
        f.ExchangeTime("MODIFIED", modified);
        f.ExchangeIntList("PORTS", ports);
        f.ExchangeData(data);
        f.ExchangeImage("NATIMAGE", image);
        f.ExchangePoint(location);
        f.WriteTag("/ITEM");
    }
};

std::vector<Item> MakeItems(size_t count) {
    std::vector<Item> items(count);
    // The generator needs a nonzero seed: from zero, its shifts and xors would give zero forever.
    // The seed is fixed, so the number sequence repeats from run to run.
    uint32_t seed = 2463534242u;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    const wchar_t* words[] = {L"Schalter", L"Lüfter", L"Netzteil", L"模块", L"Châssis", L"Ventilador", L"Kabel"};
    const int64_t base = LocalToTime(2021, 3, 1, 8, 0, 0);
    for (size_t i = 0; i < count; ++i) {
        Item& it = items[i];
        // Starts at -1000 and goes up by 7, so negative numbers are covered too: item 142 gets -6
        // and item 143 gets 1.
        it.id = int32_t(i) * 7 - 1000;
        it.mask = next();
        it.count = next() % 1000;
        it.serial = (uint64_t(next()) << 32) | next();
        // The added third leaves a fraction without a short decimal form, which tests that the
        // written digits restore the double exactly.
        it.price = double(next() % 10000000) / 100.0 + 1.0 / 3.0;
        // Exact in a float: the numerator stays below 2^17 and dividing by 64 only changes the
        // exponent.
        it.weight = float(next() % 100000) / 64.0f;
        it.enabled = (i & 1) != 0;
        it.code = "PN-" + std::to_string(next() % 1000000) + "-A";
        it.name = CString(words[i % 7]) + L" " + CString(std::to_string(i).c_str()) + L" – Ausführung";
        // The angle brackets would read as markup if written unescaped. Two of three items keep an
        // empty note, so that case makes the round trip as well.
        if (i % 3 == 0) it.note = L"Hinweis: <nicht> stapelbar, max. 40 °C";
        std::swprintf(it.model, 32, L"M%05u-Ä", unsigned(next() % 100000));
        it.modified = base + int64_t(next() % 50000000);
        for (int p = 0; p < 6; ++p) it.ports.push_back(int32_t(next() % 5000) - 100);
        for (int b = 0; b < 24; ++b) it.data.push_back(uint8_t(next() % 255));
        uint8_t image[40];
        for (uint8_t& b : image) b = uint8_t('A' + next() % 50);
        it.image.SetData(image, sizeof image);
        it.location = CPoint(int32_t(next() % 4000) - 2000, int32_t(next() % 3000));
    }
    return items;
}

// The items are not const because the Exchange calls that write a field are the ones that fill it
// when reading.
std::string WriteItems(std::vector<Item>& items, uint32_t flags) {
    CFileXML file(FXF_WRITE | flags, FILE_TYPE_PRODUCT);
    for (Item& it : items) it.Write(file);
    // Close comes before GetBuffer because it yields the final length. The returned string is a
    // copy, so it outlives the file object and its buffer.
    uint32_t length = file.Close();
    return std::string(reinterpret_cast<const char*>(file.GetBuffer()), length);
}

// Reads a whole stored file and returns the number of ITEM elements. With out set, the records are
// kept for comparison; with null, each is parsed and dropped, so the timed pass does not grow a
// vector.
size_t ReadItems(const std::string& stored, std::vector<Item>* out) {
    CFileXML file(FXF_READ, FILE_TYPE_PRODUCT, stored.data(), stored.size());
    if (!file.CheckFileType(FILE_TYPE_PRODUCT, false, true)) throw std::runtime_error("stored file does not read");
    size_t count = 0;
    while (file.NextTag()) {
        if (!file.IsTag("ITEM")) continue;
        Item local;  // a record is made per element, as the loaders do
        // The reference into the vector is used only until the next ITEM, since a further
        // emplace_back may move the elements.
        Item& it = out ? out->emplace_back() : local;
        while (file.NextTag("/ITEM")) it.Exchange(file);
        benchmark::DoNotOptimize(it.id);
        ++count;
    }
    return count;
}

// The body between the header and the trailer.
std::string Body(const std::string& stored) {
    // The body starts after the 8 characters of the closing USER line, and the last 19 bytes are
    // the trailer. The same cut serves plain and compressed files, as only the section between the
    // two differs in form.
    size_t start = stored.find("</USER>\n") + 8;
    return stored.substr(start, stored.size() - start - 19);
}

void BM_FileXMLAgainstZlib(benchmark::State& state) {
    std::vector<Item> items = MakeItems(size_t(state.range(0)));
    const std::string plainBody = Body(WriteItems(items, FXF_NO_COMPRESS));
    const std::string stored = WriteItems(items, 0);
    const std::string deflatedBody = Body(stored);
    {
        std::vector<Item> back;
        // Checks the count before comparing the records; a mismatch ends the benchmark before any
        // timing.
        if (ReadItems(stored, &back) != items.size() || !(back == items)) {
            state.SkipWithError("the file does not read back equal");
            return;
        }
    }

    // compressBound gives the largest size deflate can need, so compress2 has room even if the
    // body does not shrink.
    std::vector<uint8_t> deflated(compressBound(uLong(plainBody.size())));
    std::vector<uint8_t> inflated(plainBody.size());
    double writeTime = 0, deflateTime = 0, readTime = 0, inflateTime = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto t0 = start;
        std::string written = WriteItems(items, 0);
        writeTime += Seconds(t0);
        benchmark::DoNotOptimize(written.data());

        t0 = std::chrono::steady_clock::now();
        // zlib takes the buffer's capacity in this variable and replaces it with the size
        // produced, so it is set anew in each round.
        uLongf deflatedSize = uLongf(deflated.size());
        compress2(deflated.data(), &deflatedSize, reinterpret_cast<const Bytef*>(plainBody.data()),
                  uLong(plainBody.size()), Z_DEFAULT_COMPRESSION);
        deflateTime += Seconds(t0);
        benchmark::DoNotOptimize(deflated.data());

        t0 = std::chrono::steady_clock::now();
        // Passing null selects the pass that keeps no records.
        size_t count = ReadItems(stored, nullptr);
        readTime += Seconds(t0);
        benchmark::DoNotOptimize(count);

        t0 = std::chrono::steady_clock::now();
        // Again capacity in and size out. The buffer has exactly the plain body's size, which is
        // what the compressed body expands to.
        uLongf inflatedSize = uLongf(inflated.size());
        uncompress(inflated.data(), &inflatedSize, reinterpret_cast<const Bytef*>(deflatedBody.data()),
                   uLong(deflatedBody.size()));
        inflateTime += Seconds(t0);
        benchmark::DoNotOptimize(inflated.data());

        // The reported time spans all four steps; the separate sums feed the counters.
        state.SetIterationTime(Seconds(start));
    }
    state.counters["body_MB"] = double(plainBody.size()) / 1e6;
    state.counters["stored_MB"] = double(stored.size()) / 1e6;
    // A ratio of sums over all rounds, not a mean of ratios per round, so longer rounds weigh
    // more.
    state.counters["write_ratio"] = writeTime / deflateTime;
    state.counters["read_ratio"] = readTime / inflateTime;
    state.counters["write_ms"] = 1e3 * writeTime / double(state.iterations());
    state.counters["deflate_ms"] = 1e3 * deflateTime / double(state.iterations());
    state.counters["read_ms"] = 1e3 * readTime / double(state.iterations());
    state.counters["inflate_ms"] = 1e3 * inflateTime / double(state.iterations());
}

// About 20 MB of plain body.
BENCHMARK(BM_FileXMLAgainstZlib)->Arg(36000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
