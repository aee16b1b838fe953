// Payload, protocol, core and port signal records read from a signal file, and
// the merge of two port signals' cable parameter sets.

#include <gtest/gtest.h>

#include <memory>

#include "catalog/ProductStore.h"
#include "catalog/Signal.h"
#include "control/HalcyrinApp.h"
#include "foundation/FileXML.h"
#include "support/Support.h"

using testsupport::TestDataPath;

namespace {

// Reads a signal definition file into typed records, checks their fields, and checks how the cable
// parameter sets of two port signals are merged and how the store finds records by id.
// ReadSignalFile fills a SignalFile by top-level tag, and both fixtures start from the same test
// file. The merge tests build their signals in memory with MakeSignal and Dia instead. The store
// fixture moves the records it has read into a product store, so its lookups work on known
// contents without the store's own loader.
struct SignalFile {
    CTypedPtrArray<CPayload> payloads;
    CTypedPtrArray<CProtocol> protocols;
    CTypedPtrArray<CSignalCore> cores;
    CTypedPtrArray<CSignalPort> ports;
};

// The top-level dispatch the store's loader does.
void ReadSignalFile(const std::string& path, SignalFile& out) {
    CFileXML file(FXF_READ | FXF_SHARE_READ, FILE_TYPE_SIGNAL_DEFS, CString(path));  // shared: tests run in parallel
    // ASSERT_TRUE can only be used in a function that returns void, so the records go out through
    // the parameter.
    ASSERT_TRUE(file.CheckFileType(FILE_TYPE_SIGNAL_DEFS, false, true)) << file.GetErrorText().ToUtf8();
    while (file.NextTag()) {
        if (file.IsTag("PAYLOAD")) {
            auto* p = new CPayload;
            // The record is in the array before its fields are read, so it is already held there
            // if reading stops early.
            out.payloads.Add(p);
            while (file.NextTag("/PAYLOAD")) p->Exchange(file);
        } else if (file.IsTag("PROTOCOL")) {
            auto* p = new CProtocol;
            out.protocols.Add(p);
            while (file.NextTag("/PROTOCOL")) p->Exchange(file);
        } else if (file.IsTag("CORESIGNAL")) {
            auto* c = new CSignalCore;
            out.cores.Add(c);
            // Read is called once and takes the whole block up to its close tag, unlike Exchange
            // above, which is called again for each tag inside the block.
            c->Read(file);
        } else if (file.IsTag("PORTSIGNAL") || file.IsTag("SIGNAL")) {
            // Both tag names give the same record type, so PORTSIGNAL and SIGNAL blocks end up in
            // one array in file order.
            auto* s = new CSignalPort;
            out.ports.Add(s);
            s->Read(file);
        }
    }
}

class SignalFileTest : public testsupport::AppFixture {
protected:
    // The file is read again for each test, after the application fixture is up, so no test sees
    // records changed by another.
    void SetUp() override {
        AppFixture::SetUp();
        ReadSignalFile(TestDataPath("catalog/signal_defs.mod"), m_file);
    }
    SignalFile m_file;
};

TEST_F(SignalFileTest, PayloadAndProtocolReadEveryField) {
    // The sizes are asserted rather than expected, since the lines after them index into the
    // array.
    ASSERT_EQ(m_file.payloads.GetSize(), 1);
    const CPayload& pay = *m_file.payloads[0];
    EXPECT_EQ(pay.m_nPayId, 3101);
    EXPECT_EQ(pay.m_nPayTypeId, 2);
    EXPECT_EQ(pay.m_strLabel, L"Ethernet frames");
    EXPECT_EQ(pay.m_nStdOrgId, 7);

    ASSERT_EQ(m_file.protocols.GetSize(), 1);
    const CProtocol& pro = *m_file.protocols[0];
    EXPECT_EQ(pro.m_nProId, 3201);
    EXPECT_EQ(pro.m_nProTypeId, 4);
    EXPECT_EQ(pro.m_strLabel, L"IPv4");
    EXPECT_EQ(pro.m_nStdOrgId, 8);
    EXPECT_EQ(pro.m_nCategory, 5);
    EXPECT_EQ(pro.m_nFlags, 6);
}

TEST_F(SignalFileTest, CoreSignalsReadUpToTheirCloseTag) {
    // Two core signals must come out: one read before the SIGNAL block and the one that follows
    // it. A SIGNAL block read past its own end would swallow the second.
    ASSERT_EQ(m_file.cores.GetSize(), 2);
    const CSignalCore& core = *m_file.cores[0];
    EXPECT_EQ(core.m_nCoreId, 1001);
    EXPECT_EQ(core.m_strLabel, L"1000BASE-T");
    EXPECT_EQ(core.m_nMedium, 1);
    EXPECT_EQ(core.m_nTypeId, 11);
    EXPECT_EQ(core.m_nStdOrgId, 9);
    EXPECT_DOUBLE_EQ(core.m_fFreq, 125.5);
    EXPECT_DOUBLE_EQ(core.m_fBandwidth, 1000);
    EXPECT_EQ(core.m_nEncType, 3);
    EXPECT_EQ(core.m_nModType, 4);
    EXPECT_EQ(core.m_nFallback, 1002);
    EXPECT_EQ(core.m_nFlags, 16);

    // Follows a SIGNAL block: still read as a core signal of its own; its
    // unparsable FREQ reads as 0.
    const CSignalCore& after = *m_file.cores[1];
    EXPECT_EQ(after.m_nCoreId, 215);
    EXPECT_EQ(after.m_strLabel, L"48 V DC");
    EXPECT_EQ(after.m_fFreq, 0.0);
}

TEST_F(SignalFileTest, PortSignalReadsOldIdNameAndItsCableParams) {
    ASSERT_EQ(m_file.ports.GetSize(), 2);
    const CSignalPort& port = *m_file.ports[0];
    EXPECT_EQ(port.m_strLabel, L"Gigabit copper");
    EXPECT_EQ(port.m_nPortSigId, 3301);  // written as SIGID
    EXPECT_EQ(port.m_nCoreId, 1001);
    EXPECT_DOUBLE_EQ(port.m_fTxMin, -3.5);
    EXPECT_DOUBLE_EQ(port.m_fTxMax, 2.25);
    EXPECT_DOUBLE_EQ(port.m_fTxNom, 0.5);
    EXPECT_DOUBLE_EQ(port.m_fRxMin, -20);
    EXPECT_DOUBLE_EQ(port.m_fRxMax, -1.5);
    EXPECT_DOUBLE_EQ(port.m_fRxNom, -10);
    EXPECT_EQ(port.m_dwRegFlags, 0x10u);
    EXPECT_EQ(port.m_dwSigFlags, 12u);

    ASSERT_EQ(port.m_cableParams.GetSize(), 2);
    const CCableParam& cat = *port.m_cableParams[0];
    EXPECT_EQ(cat.m_strLabel, L"Cat 5e");
    EXPECT_EQ(cat.m_nParamId, 41);
    EXPECT_DOUBLE_EQ(cat.m_fLenMin, 0.5);
    EXPECT_DOUBLE_EQ(cat.m_fLenMax, 100);
    EXPECT_EQ(cat.m_nLenUnit, 3);
    EXPECT_DOUBLE_EQ(cat.m_fDiaMin, 0.00051054);
    EXPECT_DOUBLE_EQ(cat.m_fDiaMax, 0.00057404);
    EXPECT_EQ(cat.m_nDiaUnit, 8);
    // Slots 2 and 3 are empty while slot 4 holds 2097159, which is 0x200007, so a zero slot does
    // not end the list.
    const int32_t types[] = {5, 6, 0, 0, 2097159};
    for (int i = 0; i < kCableTypeSlots; ++i) EXPECT_EQ(cat.m_nCableType[i], types[i]) << "slot " << i;
    EXPECT_DOUBLE_EQ(cat.m_fQuality, 5.5);
    EXPECT_DOUBLE_EQ(cat.m_fImpedance, 100);
    EXPECT_DOUBLE_EQ(cat.m_fReturnLoss, 10);
    EXPECT_DOUBLE_EQ(cat.m_fCapacitance, 52);
    EXPECT_EQ(cat.m_fRefractiveIndex, 0.0);
    EXPECT_EQ(cat.m_nShieldCode, 2);
    EXPECT_EQ(cat.m_nVendorId, 77);
    EXPECT_EQ(cat.m_dwFlags, 16u);
    // Still 0 after reading; in the merge tests below it is the field that carries the core signal
    // of a merged set.
    EXPECT_EQ(cat.m_nCoreSignal, 0);

    const CCableParam& om4 = *port.m_cableParams[1];
    EXPECT_EQ(om4.m_strLabel, L"OM4");
    EXPECT_EQ(om4.m_nParamId, 42);
    EXPECT_EQ(om4.m_dwFlags, CABLEPARAM_OPTICAL);  // written "0x80"
    EXPECT_DOUBLE_EQ(om4.m_fLenMax, 400);
    EXPECT_EQ(om4.m_fLenMin, 0.0);
    EXPECT_DOUBLE_EQ(om4.m_fRefractiveIndex, 1.482);
}

TEST_F(SignalFileTest, SignalNamedBlockEndsAtItsOwnCloseTag) {
    const CSignalPort& power = *m_file.ports[1];
    EXPECT_EQ(power.m_strLabel, L"48 V feed");  // not the following core signal's label
    EXPECT_EQ(power.m_nPortSigId, 3302);
    EXPECT_EQ(power.m_nCoreId, 215);
    ASSERT_EQ(power.m_cableParams.GetSize(), 1);
    EXPECT_EQ(power.m_cableParams[0]->m_strLabel, L"Power pair");
}

TEST_F(SignalFileTest, CopyHasTheFieldsButNoCableParams) {
    const CSignalPort& port = *m_file.ports[0];
    // The copy constructor takes over label, ids, levels and flags but leaves the parameter sets
    // behind. CopiedSignalTakesNoPart below depends on this, as a side without sets adds no
    // candidates to the merge.
    CSignalPort copy(port);
    EXPECT_EQ(copy.m_strLabel, port.m_strLabel);
    EXPECT_EQ(copy.m_nPortSigId, port.m_nPortSigId);
    EXPECT_EQ(copy.m_nCoreId, port.m_nCoreId);
    EXPECT_EQ(copy.m_fTxMin, port.m_fTxMin);
    EXPECT_EQ(copy.m_fRxNom, port.m_fRxNom);
    EXPECT_EQ(copy.m_dwRegFlags, port.m_dwRegFlags);
    EXPECT_EQ(copy.m_dwSigFlags, port.m_dwSigFlags);
    EXPECT_TRUE(copy.m_cableParams.IsEmpty());
}

TEST(SignalRecords, PortSignalWritesTheCurrentIdName) {
    CSignalPort port;
    port.m_nPortSigId = 9;
    // Opened without a path, the writer collects its text in memory, and FXF_NO_PROLOG leaves just
    // the fields to search in.
    CFileXML out(FXF_WRITE | FXF_NO_PROLOG, FILE_TYPE_NONE);
    port.Exchange(out);
    // The text is taken after Close, when the output is complete. Pointer and length are passed
    // together, so the buffer needs no terminator.
    out.Close();
    const std::string text(reinterpret_cast<const char*>(out.GetBuffer()), out.GetFinalLength());
    EXPECT_NE(text.find("<PORTSIGID>9</PORTSIGID>"), std::string::npos);
    // The old name cannot match inside the current one: in <PORTSIGID>9</PORTSIGID> the closing
    // tag goes on with PORT after the slash, so this search finds only a field written as SIGID.
    EXPECT_EQ(text.find("SIGID>9</SIGID"), std::string::npos) << text;
}

// Both records keep their default values and are written one after the other into one buffer, so
// the searches below must tell the FLAGS field of one from that of the other by the tag in front
// of it.
TEST(SignalRecords, ProtocolAndCoreSkipTheirDefaultOnlyFields) {
    CProtocol pro;
    CSignalCore core;
    CFileXML out(FXF_WRITE | FXF_NO_PROLOG, FILE_TYPE_NONE);
    pro.Exchange(out);
    core.Exchange(out);
    out.Close();
    const std::string text(reinterpret_cast<const char*>(out.GetBuffer()), out.GetFinalLength());
    EXPECT_EQ(text.find("CATEGORY"), std::string::npos);
    EXPECT_EQ(text.find("FALLBK"), std::string::npos);
    // An id is written even when it is 0, unlike CATEGORY and FALLBK, which are left out at their
    // defaults.
    EXPECT_NE(text.find("<PROID>0</PROID>"), std::string::npos);
    // FLAGS of the protocol is skipped, FLAGS of the core signal always written.
    EXPECT_NE(text.find("<MODTYPE>0</MODTYPE>\n<FLAGS>0</FLAGS>"), std::string::npos) << text;
    // In the core signal FLAGS comes after MODTYPE, so STDORGID directly followed by FLAGS could
    // only come from the protocol.
    EXPECT_EQ(text.find("<STDORGID>0</STDORGID>\n<FLAGS>"), std::string::npos) << text;
}

// ---- merging the sets of two port signals ----

std::unique_ptr<CSignalPort> MakeSignal(int32_t core, std::initializer_list<CCableParam> sets) {
    auto signal = std::make_unique<CSignalPort>();
    signal->m_nCoreId = core;
    for (const CCableParam& set : sets) signal->m_cableParams.Add(new CCableParam(set));
    return signal;
}

// Makes a set that differs in diameter and maximum length only. The impedance is 100 throughout,
// so two such sets never conflict unless a test changes it, and a lenMax of 0 stands for an open
// maximum.
CCableParam Dia(double min, double max, double lenMax = 100) {
    CCableParam p;
    p.m_fDiaMin = min;
    p.m_fDiaMax = max;
    p.m_fLenMax = lenMax;
    p.m_fImpedance = 100;
    return p;
}

// With no candidates from either side the result is still one set without limits, so a caller
// finds at least one entry in a list that was empty before.
TEST(MergeCableParams, NoSetsOnEitherSideGiveOneOpenSet) {
    auto a = MakeSignal(7, {});
    auto b = MakeSignal(8, {});
    CTypedPtrArray<CCableParam> list;
    CSignalPort::MergeCableParams(a.get(), b.get(), list, false, false);
    ASSERT_EQ(list.GetSize(), 1);
    EXPECT_EQ(list[0]->m_fLenMin, 0.0);
    EXPECT_EQ(list[0]->m_fLenMax, 0.0);
    EXPECT_EQ(list[0]->m_nCoreSignal, 8);  // side A takes no part: B's core signal

    CTypedPtrArray<CCableParam> none;
    // Null is accepted for both signals, even with both pass flags set, and the open set then has
    // core signal 0.
    CSignalPort::MergeCableParams(nullptr, nullptr, none, true, true);
    ASSERT_EQ(none.GetSize(), 1);
    EXPECT_EQ(none[0]->m_nCoreSignal, 0);
}

// Side a takes part through its core signal 7, side b has none and takes part through its pass
// flag. Each pair keeps the larger minimum and the smaller maximum: 1e-4 to 9e-4 with 0 to 5e-4
// gives 1e-4 to 5e-4.
TEST(MergeCableParams, TwoByTwoGiveFourDistinctSets) {
    auto a = MakeSignal(7, {Dia(1e-4, 9e-4), Dia(2e-4, 9e-4)});
    auto b = MakeSignal(0, {Dia(0, 5e-4), Dia(0, 6e-4)});
    CTypedPtrArray<CCableParam> list;
    CSignalPort::MergeCableParams(a.get(), b.get(), list, false, true);  // B passes through
    ASSERT_EQ(list.GetSize(), 4);
    // a outer, b inner
    const double expected[4][2] = {{1e-4, 5e-4}, {1e-4, 6e-4}, {2e-4, 5e-4}, {2e-4, 6e-4}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(list[i]->m_fDiaMin, expected[i][0]) << i;
        EXPECT_DOUBLE_EQ(list[i]->m_fDiaMax, expected[i][1]) << i;
        EXPECT_EQ(list[i]->m_nCoreSignal, 7);
        // Each set here is made from two others, so it gets -1 instead of the id of a parameter
        // record.
        EXPECT_EQ(list[i]->m_nParamId, -1);
    }
}

// Two sets on each side give four pairs, but only those with 100 on both sides agree on impedance.
// The first has the smaller of the maxima 100 and 50, and the second adds no entry of its own.
TEST(MergeCableParams, InconsistentAndAbsorbedCandidatesAreDropped) {
    CCableParam imp50 = Dia(0, 0);
    imp50.m_fImpedance = 50;
    CCableParam imp100 = Dia(0, 0, 50);
    CCableParam imp100Long = Dia(0, 0, 0);  // open maximum
    auto a = MakeSignal(3, {Dia(0, 0), imp50});
    auto b = MakeSignal(3, {imp100, imp100Long});
    CTypedPtrArray<CCableParam> list;
    CSignalPort::MergeCableParams(a.get(), b.get(), list, true, true);
    // (100,100) max 50; (100,100 open) absorbed by it; 50 against 100 conflicts twice.
    ASSERT_EQ(list.GetSize(), 1);
    EXPECT_DOUBLE_EQ(list[0]->m_fImpedance, 100);
    EXPECT_DOUBLE_EQ(list[0]->m_fLenMax, 50);
}

// The source has core signal 5 and one set, but the merge is given its copy, which has the id
// without the set. A maximum of 9e-4 rather than 5e-4 shows that the source's set had no
// influence.
TEST(MergeCableParams, CopiedSignalTakesNoPart) {
    auto a = MakeSignal(0, {Dia(1e-4, 9e-4), Dia(2e-4, 9e-4)});
    auto source = MakeSignal(5, {Dia(0, 5e-4)});
    CSignalPort copy(*source);
    CTypedPtrArray<CCableParam> list;
    CSignalPort::MergeCableParams(a.get(), &copy, list, true, false);
    // Only side A (through passA): each of its sets merged with itself.
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_DOUBLE_EQ(list[0]->m_fDiaMax, 9e-4);
    EXPECT_EQ(list[0]->m_nCoreSignal, 5);  // A has no core signal: B's
}

// Side a has sets but core signal 0, so its first argument flag decides whether they count.
// Without it the minimum stays at b's 0; with it the larger minimum 1e-4 and the smaller maximum
// 5e-4 come from different sides.
TEST(MergeCableParams, SideWithoutCoreSignalTakesPartOnlyWhenPassingThrough) {
    auto a = MakeSignal(0, {Dia(1e-4, 9e-4)});
    auto b = MakeSignal(6, {Dia(0, 5e-4)});
    CTypedPtrArray<CCableParam> onlyB;
    CSignalPort::MergeCableParams(a.get(), b.get(), onlyB, false, false);
    ASSERT_EQ(onlyB.GetSize(), 1);
    EXPECT_EQ(onlyB[0]->m_fDiaMin, 0.0);  // b with itself
    EXPECT_EQ(onlyB[0]->m_nCoreSignal, 6);

    CTypedPtrArray<CCableParam> both;
    CSignalPort::MergeCableParams(a.get(), b.get(), both, true, false);
    ASSERT_EQ(both.GetSize(), 1);
    EXPECT_DOUBLE_EQ(both[0]->m_fDiaMin, 1e-4);
    EXPECT_DOUBLE_EQ(both[0]->m_fDiaMax, 5e-4);
    EXPECT_EQ(both[0]->m_nCoreSignal, 6);
}

// The merge adds to the list it is given and does not clear it first. A candidate can be absorbed
// by an entry already there if both have the same core signal.
TEST(MergeCableParams, SetsAlreadyInTheListStayAndAbsorb) {
    auto* kept = new CCableParam(Dia(0, 0, 10));
    kept->m_nCoreSignal = 4;
    kept->m_strLabel = L"kept";
    CTypedPtrArray<CCableParam> list;
    list.Add(kept);
    auto a = MakeSignal(4, {Dia(0, 0, 80)});
    CSignalPort::MergeCableParams(a.get(), nullptr, list, false, false);
    ASSERT_EQ(list.GetSize(), 1);
    // Pointers are compared: the entry is widened from 10 to 80 in place and keeps its label, so a
    // pointer to it stays valid across the merge.
    EXPECT_EQ(list[0], kept);
    EXPECT_EQ(kept->m_strLabel, L"kept");
    EXPECT_DOUBLE_EQ(kept->m_fLenMax, 80);  // the candidate's range contains its own

    auto other = MakeSignal(9, {Dia(0, 0, 80)});  // another core signal: not absorbed
    // Core signal 9 differs from the entry's 4, so the same range becomes a second entry behind
    // the first.
    CSignalPort::MergeCableParams(other.get(), nullptr, list, false, false);
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_EQ(list[0], kept);
    EXPECT_EQ(list[1]->m_nCoreSignal, 9);
}

// ---- lookups of the store ----

class SignalStoreTest : public testsupport::AppFixture {
protected:
    // Takes the place of the store's loader. The application gets a plain pointer, while the
    // fixture's unique_ptr owns the store.
    void SetUp() override {
        AppFixture::SetUp();
        m_store = std::make_unique<CProductSpecSet>();
        theApp.m_pProductSpecSet = m_store.get();
        SignalFile file;
        ReadSignalFile(TestDataPath("catalog/signal_defs.mod"), file);
        // DetachAll hands over the pointers themselves, so each record changes arrays without
        // being copied. Copying would lose the cable parameters of the port signals.
        for (CPayload* p : file.payloads.DetachAll()) m_store->m_payloads.Add(p);
        for (CProtocol* p : file.protocols.DetachAll()) m_store->m_protocols.Add(p);
        for (CSignalCore* c : file.cores.DetachAll()) m_store->m_coreSignals.Add(c);
        for (CSignalPort* s : file.ports.DetachAll()) m_store->m_portSignals.Add(s);
    }
    std::unique_ptr<CProductSpecSet> m_store;
};

// The labels are joined in the order payload, protocol, port signal, and each id is looked up by
// itself: an unknown protocol between two known records gives [unknown] in the middle only.
TEST_F(SignalStoreTest, TrafficTextNamesEachRecordOrUnknown) {
    EXPECT_EQ(m_store->GetTrafficText(3101, 3201, 3301), L"Ethernet frames, IPv4, Gigabit copper");
    EXPECT_EQ(m_store->GetTrafficText(3101, 1, 3302), L"Ethernet frames, [unknown], 48 V feed");
    EXPECT_EQ(m_store->GetTrafficText(1, 2, 3), L"[unknown], [unknown], [unknown]");
    EXPECT_EQ(CProductSpecSet().GetTrafficText(3101, 3201, 3301), L"[unknown], [unknown], [unknown]");
}

TEST_F(SignalStoreTest, FindsTheFirstRecordWithTheId) {
    ASSERT_NE(m_store->FindProtocol(3201), nullptr);
    EXPECT_EQ(m_store->FindProtocol(3201)->m_strLabel, L"IPv4");
    // 3101 is the id of a payload, so it must not be found among the protocols.
    EXPECT_EQ(m_store->FindProtocol(3101), nullptr);
    ASSERT_NE(m_store->FindPortSignal(3302), nullptr);
    EXPECT_EQ(m_store->FindPortSignal(3302)->m_nCoreId, 215);
    EXPECT_EQ(m_store->FindPortSignal(0), nullptr);
    ASSERT_NE(m_store->FindCoreSignal(215), nullptr);
    EXPECT_EQ(m_store->FindCoreSignal(215)->m_strLabel, L"48 V DC");
    // Core signal 1001 names 1002 as its fallback, but the file has no such record, and the lookup
    // gives null.
    EXPECT_EQ(m_store->FindCoreSignal(1002), nullptr);

    // A second record with the same id is added behind the first. The lookup must go on returning
    // the earlier one, so the order of loading decides between duplicates.
    auto* twin = new CSignalCore;
    twin->m_nCoreId = 215;
    twin->m_strLabel = L"later";
    m_store->m_coreSignals.Add(twin);
    EXPECT_EQ(m_store->FindCoreSignal(215)->m_strLabel, L"48 V DC");
}

}  // namespace
