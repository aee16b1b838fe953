#include "pricing/DesignEffort.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>
#include <functional>
#include <initializer_list>

#include "catalog/Property.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "platform/base/Time.h"
#include "project/Organization.h"

IMPLEMENT_DYNAMIC(CDiscount, CObject)
IMPLEMENT_DYNAMIC(CDesignEffort, CObject)

namespace {

// One element at the top level of a kept element's bytes.
struct Span {
    std::string name;
    size_t start = 0;       // its '<'
    size_t valueStart = 0;  // after "<NAME>"
    size_t valueEnd = 0;    // its "</NAME>"
    size_t end = 0;         // after "</NAME>" and its line feed
};

// The elements of [from, to) that are not inside another, each up to its
// matching close tag (same-name elements inside counted, as the raw reader does).
std::vector<Span> ScanElements(const std::string& bytes, size_t from, size_t to) {
    std::vector<Span> spans;
    size_t pos = from;
    while (pos < to) {
        const size_t open = bytes.find('<', pos);
        if (open == std::string::npos || open >= to) break;
        const size_t close = bytes.find('>', open);
        if (close == std::string::npos || close >= to) break;
        Span span;
        span.name = bytes.substr(open + 1, close - open - 1);
        if (span.name.empty() || span.name[0] == '/' || span.name.size() > CFileXML::kMaxTag) {
            pos = close + 1;
            continue;
        }
        span.start = open;
        span.valueStart = close + 1;
        span.valueEnd = span.end = to;
        const size_t n = span.name.size();
        auto namedAt = [&](size_t p) {
            return p + n < to && bytes.compare(p, n, span.name) == 0 && bytes[p + n] == '>';
        };
        size_t depth = 0;
        for (size_t p = span.valueStart; p < to; ++p) {
            p = bytes.find('<', p);
            if (p == std::string::npos || p >= to) break;
            if (p + 1 < to && bytes[p + 1] == '/' && namedAt(p + 2)) {
                if (depth == 0) {
                    span.valueEnd = p;
                    span.end = p + 3 + n;
                    if (span.end < to && bytes[span.end] == '\n') ++span.end;
                    break;
                }
                --depth;
            } else if (namedAt(p + 1)) {
                ++depth;
            }
        }
        pos = span.end;
        spans.push_back(std::move(span));
    }
    return spans;
}

// Whole elements one after another in [from, to), white space between: no
// element left open, no stray '<' and no odd name, so that edits land where
// they belong.
bool ScansCleanly(const std::string& bytes, size_t from, size_t to, const std::vector<Span>& spans) {
    auto blank = [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            if (bytes[i] != '\n' && bytes[i] != '\r' && bytes[i] != ' ' && bytes[i] != '\t') return false;
        return true;
    };
    size_t at = from;
    for (const Span& span : spans) {
        if (!blank(at, span.start) || span.valueEnd == span.end) return false;
        for (const char c : span.name)
            if (c == '<' || c == '\0' || c == ' ' || c == '\n' || c == '\r' || c == '\t') return false;
        at = span.end;
    }
    return blank(at, to);
}

// Whether the bytes hold an open or close tag of the name: kept bytes of a
// DESIGN or DISCOUNT holding another one cannot be patched or nested safely.
bool HoldsTag(const std::string& bytes, const std::string& name) {
    return bytes.find("<" + name + ">") != std::string::npos || bytes.find("</" + name + ">") != std::string::npos;
}

// Text for [start, end) of the kept bytes; equal starts keep their order.
struct Edit {
    size_t start;
    size_t end;
    std::string text;
};

std::string ApplyEdits(const std::string& bytes, std::vector<Edit> edits) {
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
    std::string out;
    out.reserve(bytes.size() + 256);
    size_t cursor = 0;
    for (const Edit& edit : edits) {
        if (edit.start > cursor) out.append(bytes, cursor, edit.start - cursor);
        out += edit.text;
        cursor = std::max(cursor, edit.end);
    }
    if (cursor < bytes.size()) out.append(bytes, cursor, std::string::npos);
    return out;
}

// Elements written by the record's own accessors, as bare text.
std::string Render(const std::function<void(CFileXML&)>& write) {
    CFileXML out(FXF_WRITE | FXF_NO_PROLOG, FILE_TYPE_NONE);
    write(out);
    out.Close();
    return std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.GetFinalLength());
}

const Span* FindSpan(const std::vector<Span>& spans, const char* name) {
    for (const Span& span : spans)
        if (span.name == name) return &span;
    return nullptr;
}

// Where a new scalar goes: the end of the scalar fields, before the first block.
size_t ScalarInsertPoint(const std::vector<Span>& spans, std::initializer_list<const char*> blocks, size_t end) {
    for (const Span& span : spans)
        for (const char* block : blocks)
            if (span.name == block) return span.start;
    return end;
}

// A reader over kept bytes.
std::unique_ptr<CFileXML> OpenBytes(const std::string& bytes) {
    return std::make_unique<CFileXML>(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, bytes.data(), bytes.size());
}

// Passes over a child element whose inner tags must not reach the scalar chain.
void SkipElement(CFileXML& file) {
    const std::string name = file.GetTag();  // the scanner's tag changes as it skips
    file.SkipBlock(name.c_str());
}

// ---- the scalar fields of the quote header, in the record's order ----

enum class FieldKind { Int, UInt, Text };

struct FieldDef {
    const char* tag;
    FieldKind kind;
    int32_t CDesignEffort::*intField;
    uint32_t CDesignEffort::*uintField;
    CString CDesignEffort::*textField;
};

constexpr FieldDef IntField(const char* tag, int32_t CDesignEffort::*field) {
    return {tag, FieldKind::Int, field, nullptr, nullptr};
}
constexpr FieldDef UIntField(const char* tag, uint32_t CDesignEffort::*field) {
    return {tag, FieldKind::UInt, nullptr, field, nullptr};
}
constexpr FieldDef TextField(const char* tag, CString CDesignEffort::*field) {
    return {tag, FieldKind::Text, nullptr, nullptr, field};
}

const FieldDef kFields[] = {
    IntField("DESIGNID", &CDesignEffort::m_nDesignId),
    IntField("TYPE", &CDesignEffort::m_nType),
    IntField("CUSTOMER", &CDesignEffort::m_nCustomer),
    IntField("CONTACTORG", &CDesignEffort::m_nContactOrg),
    UIntField("DESIGN_FLAGS", &CDesignEffort::m_dwDesignFlags),
    IntField("MASTERSITE", &CDesignEffort::m_nSiteId),
    TextField("LABEL", &CDesignEffort::m_strLabel),
    TextField("REV", &CDesignEffort::m_strRev),
    IntField("BILLTOCONTORG", &CDesignEffort::m_nBillToContOrg),
    IntField("SHIPTOCONTORG", &CDesignEffort::m_nShipToContOrg),
    IntField("SHIPTOADDRORG", &CDesignEffort::m_nShipToAddrOrg),
    IntField("CURRENCY", &CDesignEffort::m_nCurrency),
    IntField("EXP_DAYS", &CDesignEffort::m_nExpDays),
    TextField("PAYMENT", &CDesignEffort::m_strPayment),
    TextField("DELIVERY", &CDesignEffort::m_strDelivery),
    TextField("SHIPPING", &CDesignEffort::m_strShipping),
    TextField("COMMENT", &CDesignEffort::m_strComment),
    UIntField("QUOTEFLAGS", &CDesignEffort::m_dwQuoteFlags),
    TextField("DEF_ADDONS", &CDesignEffort::m_strDefAddons),
};

bool ExchangeField(CFileXML& file, CDesignEffort& design, const FieldDef& field) {
    switch (field.kind) {
    case FieldKind::Int: return file.ExchangeInt(field.tag, design.*field.intField);
    case FieldKind::UInt: return file.ExchangeUInt(field.tag, design.*field.uintField);
    case FieldKind::Text: return file.ExchangeString(field.tag, design.*field.textField);
    }
    return false;
}

// The children of DESIGN; new scalars go before the first of them.
const std::initializer_list<const char*> kDesignBlocks = {"PROPERTYS", "TEAMMEMBERS", "DISCOUNTS", "ADJUSTMENTS",
                                                         "MISCPARTS", "DISPLAYGROUP", "PROPERTY", "TEAMMEMBER",
                                                         "DISCOUNT", "ADJUSTMENT", "MISCPART"};

}  // namespace

// ---- CDiscount ----

CDiscount::CDiscount() : m_tCreated(CurrentTime()) {}

bool CDiscount::IsChanged() const {
    return m_raw.m_strName.empty() || m_fValue != m_fReadValue || m_nType != m_nReadType ||
           m_nApplyTo != m_nReadApplyTo || m_nFlags != m_nReadFlags;
}

void CDiscount::Read(CFileXML& file) {
    m_raw.Read(file);
    auto in = OpenBytes(m_raw.m_strBytes);
    while (in->NextTag()) {
        if (in->IsTag("CONDITION")) {
            SkipElement(*in);
            continue;
        }
        in->ExchangeDouble("VALUE", m_fValue) || in->ExchangeInt("TYPE", m_nType) ||
            in->ExchangeInt("APPLYTO", m_nApplyTo) || in->ExchangeInt("FLAGS", m_nFlags);
    }
    m_fReadValue = m_fValue;
    m_nReadType = m_nType;
    m_nReadApplyTo = m_nApplyTo;
    m_nReadFlags = m_nFlags;
}

void CDiscount::Write(CFileXML& file) {
    const std::vector<Span> spans = ScanElements(m_raw.m_strBytes, 0, m_raw.m_strBytes.size());
    // Damaged kept bytes cannot be patched: the discount is written from its fields.
    if (m_raw.m_strName.empty() || !ScansCleanly(m_raw.m_strBytes, 0, m_raw.m_strBytes.size(), spans) ||
        HoldsTag(m_raw.m_strBytes, "DISCOUNT") || HoldsTag(m_raw.m_strBytes, "DESIGN")) {
        // A new discount in the record's form, every field written.
        CString label = L"New Discount", targetLabel;
        int32_t zero = 0;
        double none = 0;
        int64_t begin = m_tCreated, end = m_tCreated;
        file.WriteTag("DISCOUNT");
        file.ExchangeString("LABEL", label);
        file.ExchangeInt("DISCID", zero);
        file.ExchangeInt("APPLYTO", m_nApplyTo);
        file.ExchangeInt("TARGET", zero);
        file.ExchangeInt("TARGETSUB", zero);
        file.ExchangeString("TARGETLABEL", targetLabel);
        file.ExchangeInt("TYPE", m_nType);
        file.ExchangeDouble("VALUE", m_fValue);
        file.ExchangeDouble("VALUEFIXED", none);
        file.ExchangeInt("RANGETYPE", zero);
        file.ExchangeDouble("MIN", none);
        file.ExchangeDouble("MAX", none);
        file.ExchangeInt("EXPTYPE", zero);
        file.ExchangeTime("EXPDATEBEG", begin);
        file.ExchangeTime("EXPDATEEND", end);
        file.ExchangeInt("MANUID", zero);
        file.ExchangeInt("USEDIN", zero);
        file.ExchangeInt("CURRENCY", zero);
        file.ExchangeInt("SOURCEDISCID", zero);
        file.ExchangeInt("FLAGS", m_nFlags);
        file.WriteTag("CONDITIONS");
        file.WriteTag("CONDITIONS", true, true);
        file.WriteTag("DISCOUNT", true, true);
        return;
    }
    const std::string& bytes = m_raw.m_strBytes;
    const size_t insertAt = ScalarInsertPoint(spans, {"CONDITIONS", "CONDITION"}, bytes.size());
    std::vector<Edit> edits;
    auto rewrite = [&](const char* tag, bool changed, const std::function<void(CFileXML&)>& write) {
        if (!changed) return;
        const Span* span = FindSpan(spans, tag);
        Edit edit{span ? span->start : insertAt, span ? span->end : insertAt, Render(write)};
        edits.push_back(std::move(edit));
    };
    rewrite("APPLYTO", m_nApplyTo != m_nReadApplyTo, [&](CFileXML& f) { f.ExchangeInt("APPLYTO", m_nApplyTo); });
    rewrite("TYPE", m_nType != m_nReadType, [&](CFileXML& f) { f.ExchangeInt("TYPE", m_nType); });
    rewrite("VALUE", m_fValue != m_fReadValue, [&](CFileXML& f) { f.ExchangeDouble("VALUE", m_fValue); });
    rewrite("FLAGS", m_nFlags != m_nReadFlags, [&](CFileXML& f) { f.ExchangeInt("FLAGS", m_nFlags); });
    const std::string text = edits.empty() ? bytes : ApplyEdits(bytes, std::move(edits));
    file.WriteTag(m_raw.m_strName.c_str(), false);
    file.Append(text.data(), text.size());
    file.WriteTag(m_raw.m_strName.c_str(), true, true);
}

// ---- CDesignEffort ----

CDesignEffort::CDesignEffort() {
    m_nCurrency = theApp.m_nCurrency;
    m_priceListIds.push_back(theApp.m_nPriceListId);
    // A header never read compares against these.
    m_readFields = CaptureFields();
    m_readPriceListIds = m_priceListIds;
}

CDesignEffort::~CDesignEffort() = default;

std::vector<std::wstring> CDesignEffort::CaptureFields() const {
    std::vector<std::wstring> texts;
    texts.reserve(std::size(kFields));
    for (const FieldDef& field : kFields) {
        switch (field.kind) {
        case FieldKind::Int: texts.push_back(std::to_wstring(this->*field.intField)); break;
        case FieldKind::UInt: texts.push_back(std::to_wstring(this->*field.uintField)); break;
        case FieldKind::Text: texts.emplace_back((this->*field.textField).GetString()); break;
        }
    }
    return texts;
}

std::string CDesignEffort::BaseElement() const {
    // The fields a reload must find again, in the record's order.
    auto readInt = [this](const char* tag) {
        for (size_t i = 0; i < std::size(kFields); ++i)
            if (std::strcmp(kFields[i].tag, tag) == 0) return int32_t(std::wcstol(m_readFields[i].c_str(), nullptr, 10));
        return int32_t(0);
    };
    static const char* const kTags[] = {"DESIGNID",      "CUSTOMER",      "CONTACTORG", "BILLTOCONTORG",
                                        "SHIPTOCONTORG", "SHIPTOADDRORG", "CURRENCY"};
    std::vector<int32_t> lists = m_readPriceListIds;
    std::string text(1, '\n');
    text += Render([&](CFileXML& f) {
        for (const char* tag : kTags) {
            int32_t value = readInt(tag);
            f.ExchangeInt(tag, value);
        }
        f.ExchangeIntList("PLISTARRAY", lists);
        f.WriteTag("DISCOUNTS");
        f.WriteTag("DISCOUNTS", true, true);
    });
    return text;
}

std::string CDesignEffort::FieldsElement() {
    // A text read from damaged bytes that runs into a DESIGN tag is not a
    // field's text; kept, it would split the element on the next load.
    for (const FieldDef& field : kFields)
        if (field.kind == FieldKind::Text && HoldsTag((this->*field.textField).ToUtf8(), "DESIGN"))
            (this->*field.textField).Empty();
    // Every field in the record's order, then the lists, properties and discounts.
    std::vector<int32_t> lists = m_priceListIds;
    std::string text(1, '\n');
    text += Render([&](CFileXML& f) {
        for (const FieldDef& field : kFields) ExchangeField(f, *this, field);
        f.ExchangeIntList("PLISTARRAY", lists);
        // A property or discount read from the damaged bytes that holds a DESIGN
        // tag would split the element as well: it is left out.
        auto add = [&f](const std::string& piece) {
            if (!HoldsTag(piece, "DESIGN")) f.Append(piece.data(), piece.size());
        };
        if (!m_properties.IsEmpty()) {
            f.WriteTag("PROPERTYS");
            for (CProperty* property : m_properties) add(Render([&](CFileXML& p) { property->Write(p); }));
            f.WriteTag("/PROPERTYS");
        }
        f.WriteTag("DISCOUNTS");
        for (CDiscount* discount : m_discounts) add(Render([&](CFileXML& d) { discount->Write(d); }));
        f.WriteTag("DISCOUNTS", true, true);
    });
    return text;
}

void CDesignEffort::Read(CFileXML& file) {
    m_raw.Read(file);
    ReadFields(m_raw.m_strBytes);
}

void CDesignEffort::ReadFields(const std::string& bytes) {
    m_priceListIds.clear();
    m_properties.RemoveAll();
    m_discounts.RemoveAll();
    auto in = OpenBytes(bytes);
    while (in->NextTag()) {
        if (in->IsTag("PROPERTY")) {
            auto* property = new CProperty;
            property->Read(*in, false);
            if (property->m_nPropertyId == SYSPROP_STATUS)
                delete property;
            else
                m_properties.Add(property);
        } else if (in->IsTag("DISCOUNT")) {
            auto* discount = new CDiscount;
            m_discounts.Add(discount);
            discount->Read(*in);
        } else if (in->IsTag("TEAMMEMBER") || in->IsTag("ADJUSTMENT") || in->IsTag("MISCPART") ||
                   in->IsTag("DISPLAYGROUP") || in->IsTag("TEAMMEMBERS") || in->IsTag("ADJUSTMENTS") ||
                   in->IsTag("MISCPARTS")) {
            // Whole blocks: a DISCOUNT or field inside one is not the header's.
            SkipElement(*in);
        } else if (in->IsTag("PRICELISTID") || in->IsTag("PLISTARRAY")) {
            // Older files name single lists; each joins unless present.
            std::vector<int32_t> ids;
            int32_t id = 0;
            if (in->IsTag("PLISTARRAY"))
                in->ExchangeIntList("PLISTARRAY", ids);
            else if (in->ExchangeInt("PRICELISTID", id))
                ids.push_back(id);
            for (int32_t listId : ids)
                if (std::find(m_priceListIds.begin(), m_priceListIds.end(), listId) == m_priceListIds.end())
                    m_priceListIds.push_back(listId);
        } else {
            for (const FieldDef& field : kFields)
                if (ExchangeField(*in, *this, field)) break;
        }
    }
    m_readFields = CaptureFields();
    m_readPriceListIds = m_priceListIds;
    m_nReadDiscounts = m_discounts.GetSize();
}

void CDesignEffort::Write(CFileXML& file) {
    const std::string bytes = m_raw.m_strName.empty() ? BaseElement() : m_raw.m_strBytes;
    const std::vector<Span> spans = ScanElements(bytes, 0, bytes.size());
    bool clean = ScansCleanly(bytes, 0, bytes.size(), spans) && !HoldsTag(bytes, "DESIGN");
    for (const Span& span : spans)
        if (clean && span.name == "DISCOUNTS")
            clean = ScansCleanly(bytes, span.valueStart, span.valueEnd,
                                 ScanElements(bytes, span.valueStart, span.valueEnd));
    if (!clean) {
        // Damaged kept bytes cannot be patched in place: patches would land
        // inside an open element and be lost again on every load.
        const std::string text = FieldsElement();
        file.WriteTag("DESIGN", false);
        file.Append(text.data(), text.size());
        file.WriteTag("DESIGN", true, true);
        return;
    }
    const size_t insertAt = ScalarInsertPoint(spans, kDesignBlocks, bytes.size());
    std::vector<Edit> edits;

    // Scalars changed since the read, in place or at the end of the scalars.
    const std::vector<std::wstring> now = CaptureFields();
    for (size_t i = 0; i < std::size(kFields); ++i) {
        if (now[i] == m_readFields[i]) continue;
        const Span* span = FindSpan(spans, kFields[i].tag);
        edits.push_back({span ? span->start : insertAt, span ? span->end : insertAt,
                         Render([&](CFileXML& f) { ExchangeField(f, *this, kFields[i]); })});
    }

    // A changed list is one PLISTARRAY; the older single ids go.
    if (m_priceListIds != m_readPriceListIds) {
        std::vector<int32_t> lists = m_priceListIds;
        std::string text = Render([&](CFileXML& f) { f.ExchangeIntList("PLISTARRAY", lists); });
        const Span* first = FindSpan(spans, "PLISTARRAY");
        if (!first) first = FindSpan(spans, "PRICELISTID");
        bool placed = false;
        for (const Span& span : spans) {
            if (span.name != "PLISTARRAY" && span.name != "PRICELISTID") continue;
            edits.push_back({span.start, span.end, &span == first ? text : std::string()});
            placed = placed || &span == first;
        }
        if (!placed) edits.push_back({insertAt, insertAt, text});
    }

    // Discounts: rewritten only when one changed, went or came.
    bool discountsChanged = false;
    int kept = 0;
    for (const CDiscount* discount : m_discounts) {
        if (!discount->m_raw.m_strName.empty()) ++kept;
        discountsChanged = discountsChanged || discount->IsChanged();
    }
    discountsChanged = discountsChanged || kept != m_nReadDiscounts;
    if (discountsChanged) {
        const std::string text = Render([&](CFileXML& f) {
            for (CDiscount* discount : m_discounts) discount->Write(f);
        });
        // Every DISCOUNT goes from where it stood; the list stands in the first
        // DISCOUNTS block, or in a new one before "/DESIGN".
        const Span* block = FindSpan(spans, "DISCOUNTS");
        bool placed = false;
        if (block) {
            const std::vector<Span> children = ScanElements(bytes, block->valueStart, block->valueEnd);
            for (const Span& child : children) {
                if (child.name != "DISCOUNT") continue;
                edits.push_back({child.start, child.end, placed ? std::string() : text});
                placed = true;
            }
            if (!placed) edits.push_back({block->valueEnd, block->valueEnd, text});
            placed = true;
        }
        for (const Span& span : spans)
            if (span.name == "DISCOUNT") edits.push_back({span.start, span.end, std::string()});
        if (!placed) {
            std::string block = "<DISCOUNTS>\n";
            block += text;
            block += "</DISCOUNTS>\n";
            edits.push_back({bytes.size(), bytes.size(), std::move(block)});
        }
    }

    const std::string text = edits.empty() ? bytes : ApplyEdits(bytes, std::move(edits));
    file.WriteTag("DESIGN", false);
    file.Append(text.data(), text.size());
    file.WriteTag("DESIGN", true, true);
}

CProperty* CDesignEffort::FindProperty(int32_t propertyId) const {
    for (CProperty* property : m_properties)
        if (property && property->m_nPropertyId == propertyId) return property;
    return nullptr;
}

void CDesignEffort::AddMiscPart(double quantity, int32_t partId) {
    // The quote-level misc parts come with the quote work.
    (void)quantity;
    (void)partId;
}
