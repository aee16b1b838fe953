// A generated product file (2,000 properties of 8 options, 500 ports with
// traffic, connectors and cross references, a RULES block) read into a
// catalog product with the record readers, against zlib's raw inflate of the
// same body, measured in the same run:
//   read_ratio: construction over the stored bytes, inflate and the block
//               walk / raw inflate of the plain body deflated

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "foundation/FileXML.h"
#include "BenchText.h"
#include "ReadAgainstInflate.h"
#include "tests/catalog/ProductFileUtil.h"

namespace {

// Generates the text of a product file, packs it in memory and reads it back, without touching the
// disk. MakeBody writes the tagged records, Store runs them through a CFileXML writer, and
// ReadStored parses the stored bytes into product blocks and returns a count that serves as a
// check. The benchmark first compares that count with what was generated, then hands ReadStored to
// ReadAgainstInflate as the operation to time, along with the stored and the plain body.
std::string MakeBody(int properties, int options, int ports) {
    std::string body;
    body += "<PRODUCT>\n";
    Element(body, "PRODUCTID", 2097153);
    Element(body, "MODELVER", 1);
    Element(body, "LABEL", "Chassis switch");
    Element(body, "HEIGHT", "0.1778");
    Element(body, "WIDTH", "0.4826");
    body += "<PART>\n";
    Element(body, "PARTID", 2097153);
    Element(body, "PARTNUMBER", "CS-4800");
    body += "</PART>\n<CONTAINER>\n";
    Element(body, "NUMSHELVE", 4);
    body += "</CONTAINER>\n</PRODUCT>\n";
    // IDs and sequence numbers run from 1, while the group cycles through 1-20: property 19 is in
    // group 20 and property 20 is back in group 1.
    for (int p = 1; p <= properties; ++p) {
        body += "<PROPERTY>\n";
        Element(body, "PRODUCTID", 2097153);
        Element(body, "MODELVER", 1);
        Element(body, "PROPERTYID", p);
        Element(body, "LABEL", "Property " + std::to_string(p));
        Element(body, "DATATYPE", 1);
        Element(body, "TOOLTIP", "Choose the option that fits the installation");
        Element(body, "CODEDEF", 1);
        Element(body, "SEQUENCE", p);
        Element(body, "GROUPID", 1 + p % 20);
        for (int o = 1; o <= options; ++o) {
            body += "<OPTION>\n";
            Element(body, "OPTIONID", o);
            Element(body, "LABEL", "Option " + std::to_string(o) + " of " + std::to_string(p));
            // Option o names the same part in every property, so 8 options refer to just 8 parts,
            // 2097201-2097208.
            Element(body, "PARTID", 2097200 + o);
            Element(body, "FLAGS", o % 3);
            body += "</OPTION>\n";
        }
        body += "</PROPERTY>\n";
    }
    // Types cycle through 1-4 and groups through 1-8; port 9, for example, has type 2 and group 2.
    for (int n = 1; n <= ports; ++n) {
        body += "<PORT>\n";
        Element(body, "PRODUCTID", 2097153);
        Element(body, "PORTID", n);
        Element(body, "TYPEID", 1 + n % 4);
        Element(body, "GROUPID", 1 + n % 8);
        Element(body, "LABEL", "Gi1/0/" + std::to_string(n));
        Element(body, "DIRCODE", 0);
        Element(body, "PORTNUM", n);
        Element(body, "SEQUENCE", n);
        for (int t = 1; t <= 2; ++t) {
            body += "<TRAFFIC>\n";
            Element(body, "TRAFFICID", t);
            Element(body, "PAYLOAD", 3100 + t);
            Element(body, "PROTOCOL", 3200 + t);
            Element(body, "PORTSIG", 3300 + t);
            Element(body, "DIRCODE", 0);
            body += "</TRAFFIC>\n";
        }
        body += "<CONNECTOR>\n";
        Element(body, "PORTCONID", 1);
        Element(body, "CONNECTORID", 19);
        Element(body, "LABEL", "RJ-45");
        body += "</CONNECTOR>\n<XREF>\n";
        // The cross reference joins traffic 1 to connector 1, both written just above in the same
        // port. Traffic 2 is left without one.
        Element(body, "TRAFFIC", 1);
        Element(body, "PORTCONID", 1);
        body += "</XREF>\n</PORT>\n";
    }
    body += "<RULES>\n";
    // Rule r tests property r and assigns property r + 1, so the last one reaches property 201 and
    // the body needs at least that many properties. The three kinds take the ID ranges 1-200,
    // 1001-1200 and 2001-2200, which do not overlap.
    for (int r = 1; r <= 200; ++r) {
        body += "<INTERPROP>\n";
        Element(body, "RULEID", r);
        Element(body, "CONDITION", "($PROP" + std::to_string(r) + "$==$OPT2$)");
        Element(body, "EFFECT", "$PROP" + std::to_string(r + 1) + "$=$OPT3$");
        Element(body, "FLAGS", 1);
        body += "</INTERPROP>\n<FORWARD>\n";
        Element(body, "RULEID", 1000 + r);
        Element(body, "CONDITION", "($PROP" + std::to_string(r) + "$>1)");
        Element(body, "HPEQUATION", "1-24,");
        Element(body, "BITFIELD", 16);
        body += "</FORWARD>\n<ENVIRONMENT>\n";
        Element(body, "RULEID", 2000 + r);
        Element(body, "CONDITION", "$TRUE$");
        Element(body, "EFFECT", "$PROP1$=$OPT1$");
        body += "</ENVIRONMENT>\n";
    }
    body += "<CONSUMABLE>\n";
    Element(body, "CONID", 1);
    Element(body, "POOLID", 1);
    body += "<RULE>\n";
    Element(body, "EFFECT", "-45");
    body += "</RULE>\n</CONSUMABLE>\n<METARULE>\n";
    Element(body, "RULEID", 1);
    body += "<METAACTION>\n";
    Element(body, "TYPE", 1);
    body += "</METAACTION>\n</METARULE>\n</RULES>\n";
    return body;
}

std::string Store(const std::string& body) {
    CFileXML out(FXF_WRITE | FXF_FIXED_HEADER, FILE_TYPE_PRODUCT);
    out.Append(body.data(), body.size());
    // The writer is closed before its buffer and final length are taken, and the bytes are copied
    // out because the writer ends with this function.
    out.Close();
    return std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.GetFinalLength());
}

size_t ReadStored(const std::string& stored) {
    CFileXML in(FXF_READ | FXF_QUIET, FILE_TYPE_PRODUCT, stored.data(), stored.size());
    productfile::ProductBlocks blocks;
    productfile::ReadProductBlocks(in, blocks);
    // Zero stands for a file that gave no product, which cannot equal the expected count.
    if (blocks.products.IsEmpty()) return 0;
    const CProduct& product = *blocks.products[0];
    // Of the rules only the inter-property ones are counted; forward, environment, consumable and
    // meta rules do not show in the result.
    return size_t(product.m_properties.GetSize() + product.m_ports.GetSize() + product.m_interPropertyRules.GetSize());
}

void BM_ProductFileAgainstZlib(benchmark::State& state) {
    const std::string body = MakeBody(2000, 8, 500);
    const std::string stored = Store(body);
    // 2,000 properties, 500 ports and 200 inter-property rules make 2,700. A reader that dropped
    // records would do less work and give a flattering ratio, so the check comes before any
    // timing.
    if (ReadStored(stored) != 2000 + 500 + 200) {
        state.SkipWithError("the product file does not read back");
        return;
    }
    ReadAgainstInflate(state, stored, body, [](const std::string& file) { return ReadStored(file); });
    // Size of the plain body, not of the stored file, in units of 1,000,000 bytes.
    state.counters["body_MB"] = double(body.size()) / 1e6;
}

}  // namespace

// With manual time the library reports what is passed to SetIterationTime, so ReadAgainstInflate
// has to supply it.
BENCHMARK(BM_ProductFileAgainstZlib)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
