// A 32 MB data file from loopback nginx through the download client into a
// reader, against libcurl's own transfer of the same URL into memory, measured
// in the same run:
//   download_ratio: DownloadToFileXML (session kept, header checked, body
//                   extracted) / a plain libcurl easy transfer into a string

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "foundation/FileXML.h"
#include "foundation/InternetBase.h"
#include "support/NetTestServers.h"

namespace {

constexpr size_t kBodyBytes = 32u << 20;

// A plain (uncompressed) tagged file of about 32 MB, so the reader's own work
// is the header check and the body move, not inflation.
std::string MakeFile() {
    CFileXML out(FXF_WRITE | FXF_NO_COMPRESS | FXF_FIXED_HEADER, FILE_TYPE_LISTING);
    const std::string filler = testsupport::PatternBytes(4000, 7);
    CString text(filler);
    for (size_t written = 0; written < kBodyBytes; written += filler.size() + 24) out.ExchangeString("ITEM", text);
    const uint32_t length = out.Close();
    return std::string(reinterpret_cast<const char*>(out.GetBuffer()), length);
}

size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

double CurlSeconds(CURL* curl, const std::string& url, size_t expected) {
    std::string body;
    body.reserve(expected);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const auto start = std::chrono::steady_clock::now();
    const CURLcode rc = curl_easy_perform(curl);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rc != CURLE_OK || body.size() != expected) return -1;
    return seconds;
}

void BM_Download(benchmark::State& state) {
    testsupport::ProxyEnvGuard noProxy;
    testsupport::NginxServer nginx;
    if (!nginx.Ok()) {
        state.SkipWithError(("nginx: " + nginx.Error()).c_str());
        return;
    }
    const std::string file = MakeFile();
    nginx.Put("big.mod", file);
    const std::string url = nginx.UrlA("big.mod");

    CInternetBase client;
    if (!client.OpenSession()) {
        state.SkipWithError("no session");
        return;
    }
    CURL* curl = curl_easy_init();
    double ours = 0, reference = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CFileXML reader(FXF_READ | FXF_NO_BUFFER, FILE_TYPE_LISTING);
        const bool ok = client.DownloadToFileXML(CString(url), reader);
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok || !reader.CheckFileType(FILE_TYPE_LISTING, false, true)) {
            state.SkipWithError("download failed");
            break;
        }
        const double ref = CurlSeconds(curl, url, file.size());
        if (ref < 0) {
            state.SkipWithError("reference transfer failed");
            break;
        }
        reference += ref;
    }
    curl_easy_cleanup(curl);
    if (reference > 0) state.counters["download_ratio"] = ours / reference;
    state.counters["ours_ms"] = 1000 * ours / double(state.iterations());
    state.counters["libcurl_ms"] = 1000 * reference / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

}  // namespace

BENCHMARK(BM_Download)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_MAIN();
