// The EQUIPMENT record: field order and encodings, the child blocks, and
// reading it back.

#include <stdexcept>

#include "EquiprecordFixture.h"
#include "catalog/ProductIds.h"
#include "project/RadioData.h"

using namespace equiprecordtest;

namespace {

// Writes equipment items to EQUIPMENT text, checks that text, reads it into a second item and
// writes again; two equal texts are the main proof of a clean round trip. BuildItem supplies one
// item that fills the child blocks, while other tests feed hand-written text to the reader.
// WriteItem and ReadItem do the conversion, and ReadItem gives back null when the item found no
// product to bind to. Tests that extend a catalog model do so before they add or read an item,
// because the item's ports take their properties from the model.
class EquipmentRecordTest : public EquiprecordFixture {
protected:
    // A switch with a port property, an accessory definition, a plug-in in
    // slot 1, a radio, an accessory, an add-on selection and a part line.
    CEquipment* BuildItem() {
        CProduct* model = Model(kSwitch);
        auto* portProperty = new CProperty;
        portProperty->m_nPropertyId = 41;
        portProperty->m_strLabel = L"Speed";
        portProperty->m_strValueDef = L"auto";
        portProperty->m_strValue = L"auto";
        // The third model port is the one found later as port 3. This has to come before Add, as
        // the new item's port 3 is then expected to hold the property at index 0.
        model->m_ports[2]->m_properties.Add(portProperty);
        auto* definition = new CProductAddon;
        definition->m_nProductId = kSwitch;
        definition->m_nModelVer = 1;
        definition->m_nType = ADDON_TYPE_ACCESSORY;
        definition->m_nGroupId = 6;
        definition->m_nPartId = 2097163;
        model->m_accessories.Add(definition);

        CEquipment* item = Add(kSwitch, 7);
        // With a container set, the SV position is written from the two double fields below. An
        // item without one writes the corner of its rack view instead, as
        // FreeItemsWriteIntegersAndOnlyRacksWriteAirflow shows.
        item->m_nContainerId = 3;
        item->m_fSvPositionX = 1.5;
        item->m_fSvPositionY = 2;
        item->m_nLabelNumber = 0;
        item->SetPropertyById(5, L"", L"1");
        item->m_dwAirflow = 2;  // not a rack: not written
        item->m_strSerialNum = L"S/N 1";
        SetValue(item, 7, L"changed");
        item->FindPort(3, true)->m_nActiveId = 12;
        // Differs from the model's "auto", so the read-back test can tell a stored port value from
        // one taken again from the model.
        item->FindPort(3, true)->m_properties[0]->m_strValue = L"10G";
        CEquipment* plugin = Plug(item, kPlugin, 8);
        plugin->m_nEquipStatus = -1;  // as its Status property says
        auto* radio = new CRadioData(item, 1, 2);
        radio->m_nChannel = 36;
        radio->m_fHeight = 0;
        radio->m_fTilt = 12.5;
        item->m_radios.Add(radio);
        // A copy of its own, so the type, quantity and flags set below leave the model's
        // definition as it was.
        auto* accessory = new CProductAddon(*definition);
        accessory->m_nType = 0;  // written as TYPE 2
        accessory->m_nQuantity = 3;
        accessory->m_dwFlags = 0x4;
        item->m_accessories.Add(accessory);
        auto* selection = new CAddonSelection;
        selection->m_nPartId = 2097163;
        selection->m_nAddonId = 4;
        item->m_addonSelections.Add(selection);
        auto* line = new CEquipmentPart;
        line->m_nPartId = 2097163;
        line->m_fQuantity = 2;
        line->m_fUomQuantity = 1;
        item->m_partLines.Add(line);
        return item;
    }
};

// Collects tags that start a line, so a closing tag behind its value is passed over. For example
// "<EQUIPMENT>\n<EQUIPMENTID>7</EQUIPMENTID>\n" gives just EQUIPMENTID: the enclosing tag is
// dropped and the closing one does not follow a line break.
std::vector<std::string> TopLevelTags(const std::string& text) {
    // The tags of the item's own fields: the lines up to its first child block.
    std::vector<std::string> tags;
    // If the block is missing, find returns npos and substr then takes the whole text.
    const std::string head = text.substr(0, text.find("<PROPERTYS>"));
    for (size_t at = head.find('<'); at != std::string::npos; at = head.find("\n<", at) ) {
        // The first hit is the '<' itself, later hits are the line break before it; stepping over
        // the break makes both cases the same.
        if (head[at] == '\n') ++at;
        const size_t close = head.find('>', at);
        const std::string tag = head.substr(at + 1, close - at - 1);
        if (tag != "EQUIPMENT") tags.push_back(tag);
        // Going on from the '>' lets the next search match the line break right after an opening
        // tag that has no value.
        at = close;
    }
    return tags;
}

TEST_F(EquipmentRecordTest, WritesTheFieldsInOrderAndEveryChildBlock) {
    CEquipment* item = BuildItem();
    // Set before writing. Property 5 then has to be absent from the text while property 7, without
    // the flag, is still there.
    item->FindProperty(5)->m_dwFlags2 |= 0x200;  // generated: not stored
    const std::string text = WriteItem(*item);

    // The whole sequence is compared, so an additional tag fails as well as a missing or moved
    // one. AIRFLOW is not in the list although BuildItem gives the switch an airflow of 2.
    const std::vector<std::string> expected = {
        "EQUIPMENTID", "DESIGNID", "EQUIPSTATUS", "EQUIPFLAGS", "EQUIPFLAGS2", "BV_POSITIONX", "BV_POSITIONY",
        "WV_POSITIONX", "WV_POSITIONY", "PV_POSITIONX", "PV_POSITIONY", "CONTAINERID", "LABELNUMBER", "MOUNTING",
        "INSTALLDATE", "SERIALNUM", "PARTID", "PRODUCTID", "MODELVERSION", "SV_POSITIONX", "SV_POSITIONY"};
    EXPECT_EQ(TopLevelTags(text), expected) << text;
    EXPECT_TRUE(recordtext::Contains(text, "<SV_POSITIONX>1.5</SV_POSITIONX>")) << text;
    // Zeros have to be written out: the reader's item starts with label number -1 and the user's
    // default mounting, and a missing field would leave those in place.
    EXPECT_TRUE(recordtext::Contains(text, "<LABELNUMBER>0</LABELNUMBER>"));
    EXPECT_TRUE(recordtext::Contains(text, "<MOUNTING>0</MOUNTING>"));
    EXPECT_EQ(item->m_dwEquipFlags2 & EQUIPFLAG2_FROM_FILE, EQUIPFLAG2_FROM_FILE);
    EXPECT_FALSE(recordtext::Contains(text, "<PROPERTYID>5</PROPERTYID>"));
    EXPECT_TRUE(recordtext::Contains(text, "<PROPERTYID>7</PROPERTYID>"));

    // Own ports only: the plug-in writes its own.
    const size_t plugins = text.find("<PLUGINS>");
    // Stops the test here, since npos would make the substr below cover the plug-in's ports too.
    ASSERT_NE(plugins, std::string::npos);
    // The closing bracket in the search text keeps <PORTS> and <PORTID> out of the count.
    EXPECT_EQ(CountOf(text.substr(0, plugins), "<PORT>"), 6u);
    EXPECT_TRUE(recordtext::Contains(text, "<PROPERTYSET>"));

    // The blocks in order.
    size_t at = 0;
    // Each search starts at the block found before it, so a block written too early is not found
    // and the assertion names it. This proves the order, not that the blocks are adjacent.
    for (const char* block : {"<PROPERTYS>", "<PORTS>", "<PLUGINS>", "<RADIOS>", "<ACCESSORIES>", "<ADDONSELS>",
                              "<EQPARTS>", "</EQUIPMENT>"}) {
        const size_t next = text.find(block, at);
        ASSERT_NE(next, std::string::npos) << block;
        at = next;
    }
    // The constructor arguments 1 and 2 in BuildItem come out as DATAID 1 and BAND 2. HEIGHT 0 is
    // written although it is zero, because a radio being read starts at the user's antenna height.
    EXPECT_TRUE(recordtext::Contains(text, "<RADIO>\n<BAND>2</BAND>\n<DATAID>1</DATAID>\n<CHANNEL>36</CHANNEL>\n"
                                           "<HEIGHT>0</HEIGHT>\n<TILT>12.5</TILT>\n"))
        << text;
    EXPECT_TRUE(recordtext::Contains(text, "<TYPE>2</TYPE>"));
    // Writing also changes the item: the type 0 set by BuildItem has been replaced in memory, not
    // just in the text.
    EXPECT_EQ(item->m_accessories[0]->m_nType, ADDON_TYPE_ACCESSORY);
    // BuildItem sets neither category, status nor flags, so 0, -1 and 0 are what a new selection
    // starts with.
    EXPECT_TRUE(recordtext::Contains(text, "<ADDONSELECTION>\n<PARTID>2097163</PARTID>\n<ADDONID>4</ADDONID>\n"
                                           "<CATID>0</CATID>\n<STATUS>-1</STATUS>\n<FLAGS>0</FLAGS>\n</ADDONSELECTION>"))
        << text;
    // The line was given just a part id and quantities; the number LIC-1 is found through that id.
    EXPECT_TRUE(recordtext::Contains(text, "<EQPART>\n<PRT_ID>2097163</PRT_ID>\n<PRT_NUM>LIC-1</PRT_NUM>\n"
                                           "<UOM_QTY>1</UOM_QTY>\n<PRT_QTY>2</PRT_QTY>\n</EQPART>"))
        << text;
}

TEST_F(EquipmentRecordTest, FreeItemsWriteIntegersAndOnlyRacksWriteAirflow) {
    CEquipment* free = Add(kSwitch, 4);
    free->m_dwAirflow = 2;
    // Left 17 and top 23 are the values expected as the SV position. The 1.5 set next must not
    // show up, because this item has no container.
    free->m_rcRackView.SetRect(17, 23, 40, 50);
    free->m_fSvPositionX = 1.5;
    const std::string text = WriteItem(*free);
    EXPECT_TRUE(recordtext::Contains(text, "<SV_POSITIONX>17</SV_POSITIONX>\n<SV_POSITIONY>23</SV_POSITIONY>\n"))
        << text;
    EXPECT_FALSE(recordtext::Contains(text, "AIRFLOW"));

    CEquipment* rack = Add(kRack, 5);
    rack->m_dwAirflow = 2;
    EXPECT_TRUE(recordtext::Contains(WriteItem(*rack), "<AIRFLOW>2</AIRFLOW>"));
    // A rack with airflow 0 leaves the field out, so absence of the tag stands for both "not a
    // rack" and "zero".
    rack->m_dwAirflow = 0;
    EXPECT_FALSE(recordtext::Contains(WriteItem(*rack), "AIRFLOW"));
}

// Reads the full item back with user defaults that differ from the stored zeros, checks the fields
// one by one, then compares the texts of both items as a whole.
TEST_F(EquipmentRecordTest, ReadsBackWhatWasWrittenExceptThePartLines) {
    // Zeros that the reader would otherwise start from elsewhere: the user's
    // default mounting is Desktop and radios start at the user's height.
    m_user->m_dwUserOptions |= 1u << USEROPT_MOUNTING_SHIFT;
    // BuildItem stores a radio height of 0. Were HEIGHT left out or ignored, the copy would keep
    // 3.5 and the height check below would fail.
    m_user->m_fAntennaHeight = 3.5;
    CEquipment* item = BuildItem();
    const std::string first = WriteItem(*item);

    CEquipment* copy = ReadItem(first);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_nLabelNumber, 0);
    EXPECT_DOUBLE_EQ(copy->m_fSvPositionX, 1.5);
    EXPECT_EQ(copy->m_nContainerId, 3);
    EXPECT_EQ(U(copy->m_strSerialNum), "S/N 1");
    EXPECT_EQ(U(copy->GetPropertyText(7, false)), "changed");
    CPort* port = copy->FindPort(3, true);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->m_nActiveId, 12);
    // Exactly one: the stored property must fill the one the port got from the model, not be added
    // next to it.
    ASSERT_EQ(port->m_properties.GetSize(), 1);
    EXPECT_EQ(U(port->m_properties[0]->m_strValue), "10G");  // a port property survives the reload
    ASSERT_EQ(copy->m_plugins.GetSize(), 1);
    EXPECT_EQ(copy->m_plugins[0]->m_nEquipmentId, 8);
    // The plug-in is bound to the catalog's own product object, so the pointers can be compared.
    EXPECT_EQ(copy->m_plugins[0]->m_pModel, Model(kPlugin));
    ASSERT_EQ(copy->m_radios.GetSize(), 1);
    EXPECT_EQ(copy->m_radios[0]->m_fHeight, 0.0);
    EXPECT_EQ(copy->m_radios[0]->m_nChannel, 36);
    // The radio has to point at the item it was read into, not at the one it was written from.
    EXPECT_EQ(copy->m_radios[0]->m_pOwner, copy);
    ASSERT_EQ(copy->m_accessories.GetSize(), 1);
    EXPECT_EQ(copy->m_accessories[0]->m_nQuantity, 3);
    EXPECT_EQ(copy->m_accessories[0]->m_dwFlags, 0x4u);
    ASSERT_EQ(copy->m_addonSelections.GetSize(), 1);
    EXPECT_EQ(copy->m_addonSelections[0]->m_nStatus, -1);
    EXPECT_TRUE(copy->m_partLines.IsEmpty());  // rebuilt by the rule pipeline

    // The copy has no part lines, so the original's EQPARTS block has to go before the two texts
    // can be equal.
    item->m_partLines.RemoveAll();
    EXPECT_EQ(WriteItem(*copy), WriteItem(*item));
}

TEST_F(EquipmentRecordTest, ZeroLabelNumberAndMountingSurviveOnAnItemWithoutProperties) {
    // Path endpoints have no Mounting property; the reader's item starts with
    // the user's default mounting (Desktop) and label number -1.
    m_user->m_dwUserOptions |= 1u << USEROPT_MOUNTING_SHIFT;
    CEquipment* endpoint = Add(PRODUCTID_PATH_ENDPOINT, -3);
    // This is the value written as 0. Neither it nor the label number below equals what the reader
    // starts with, so losing either field would show.
    endpoint->m_nMounting = MOUNTING_UNKNOWN;
    endpoint->m_nLabelNumber = 0;
    const std::string text = WriteItem(*endpoint);
    EXPECT_TRUE(recordtext::Contains(text, "<LABELNUMBER>0</LABELNUMBER>\n")) << text;
    EXPECT_TRUE(recordtext::Contains(text, "<MOUNTING>0</MOUNTING>\n"));
    CEquipment* copy = ReadItem(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_nMounting, MOUNTING_UNKNOWN);
    EXPECT_EQ(copy->m_nLabelNumber, 0);
    EXPECT_EQ(WriteItem(*copy), text);
}

// Puts one position field into an otherwise fixed record and checks that it moves the rectangle
// without resizing it. Near the upper limit, edge plus size would overflow, so the edge is pulled
// back: with a width of 100, a stored 2147483647 gives a left edge of 2147483547 and a right edge
// of 2147483647.
TEST_F(EquipmentRecordTest, PositionsAtTheIntLimitsKeepTheViewSize) {
    // The fields go before PRODUCTID and MODELVERSION, so a position has to last through the
    // binding to the product that those two lead to.
    auto read = [&](const std::string& fields) {
        return ReadItem("<EQUIPMENT>\n<EQUIPMENTID>3</EQUIPMENTID>\n" + fields +
                        "<PRODUCTID>2097153</PRODUCTID>\n<MODELVERSION>1</MODELVERSION>\n</EQUIPMENT>\n");
    };
    CEquipment* plain = read("");
    ASSERT_NE(plain, nullptr);
    // Copied by value from a reference item, so the expected sizes follow the reader's defaults
    // and are not fixed here.
    const CRect views[] = {plain->m_rcBlockView, plain->m_rcWirelessView, plain->m_rcPlanView};
    // Values at the top of the range are lowered to INT32_MAX minus the size. INT32_MIN, INT32_MIN
    // + 1 and -5 are kept, since adding the size moves away from the lower limit.
    struct Case {
        const char* tag;
        int view;  // block, wireless, plan
        bool horizontal;
        int64_t value;
        int64_t corner;  // the left or top edge read
    } cases[] = {
        {"BV_POSITIONX", 0, true, INT32_MAX, INT32_MAX - int64_t(views[0].Width())},
        {"BV_POSITIONY", 0, false, INT32_MAX, INT32_MAX - int64_t(views[0].Height())},
        {"WV_POSITIONX", 1, true, INT32_MIN, INT32_MIN},
        {"WV_POSITIONY", 1, false, INT32_MAX - 1, INT32_MAX - int64_t(views[1].Height())},
        {"PV_POSITIONX", 2, true, INT32_MIN + 1, INT32_MIN + 1},
        {"PV_POSITIONY", 2, false, INT32_MIN, INT32_MIN},
        {"BV_POSITIONX", 0, true, -5, -5},
    };
    for (const Case& c : cases) {
        CEquipment* item = read(std::string("<") + c.tag + ">" + std::to_string(c.value) + "</" + c.tag + ">\n");
        ASSERT_NE(item, nullptr) << c.tag;
        const CRect& rect = c.view == 0 ? item->m_rcBlockView : c.view == 1 ? item->m_rcWirelessView : item->m_rcPlanView;
        EXPECT_EQ(rect.Width(), views[c.view].Width()) << c.tag << " " << c.value;
        EXPECT_EQ(rect.Height(), views[c.view].Height()) << c.tag << " " << c.value;
        EXPECT_EQ(c.horizontal ? rect.left : rect.top, c.corner) << c.tag << " " << c.value;
        // The field for one axis must leave the other axis at its default.
        EXPECT_EQ(c.horizontal ? rect.top : rect.left, c.horizontal ? views[c.view].top : views[c.view].left) << c.tag;
    }
}

// Compares an item read without stored properties with one added the normal way. Property 20
// selects the part, so its code, text and part id have to agree with each other after reading.
TEST_F(EquipmentRecordTest, AnItemWithoutStoredValuesTakesTheDefaultsOfANewItem) {
    CEquipment* added = m_set->AddEquipment(Model(kByProperty), nullptr, 0, 0, 0, nullptr, 0, CString());
    ASSERT_NE(added, nullptr);
    ASSERT_NE(added->FindProperty(20), nullptr);
    CEquipment* item =
        ReadItem("<EQUIPMENT>\n<EQUIPMENTID>3</EQUIPMENTID>\n<PRODUCTID>2097158</PRODUCTID>\n"
                 "<MODELVERSION>1</MODELVERSION>\n</EQUIPMENT>\n");
    ASSERT_NE(item, nullptr);
    // The new item's default code, set as a stored code is: its option's text,
    // and the part the option selects.
    EXPECT_EQ(item->FindProperty(20)->m_strCode, added->FindProperty(20)->m_strCode);
    // Fixed values as well, because the comparison above would also pass if both codes were
    // equally wrong.
    EXPECT_EQ(U(item->FindProperty(20)->m_strCode), "1");
    EXPECT_EQ(U(item->FindProperty(20)->m_strValue), "Small");
    EXPECT_EQ(item->m_nPartId, 2097161);
    const std::string first = WriteItem(*item);
    EXPECT_TRUE(recordtext::Contains(first, "<VALUE>Small</VALUE>\n<CODE>1</CODE>\n")) << first;
    CEquipment* again = ReadItem(first);
    ASSERT_NE(again, nullptr);
    // The default is now a stored value, and reading it as such must change nothing.
    EXPECT_EQ(WriteItem(*again), first);
}

// In the second text the equipment id follows product and version, so the item can be bound before
// its id is known. Its ports must still end up with id 31, or the stored PORT for equipment 31
// would not meet the port it belongs to.
TEST_F(EquipmentRecordTest, PortsStayWhateverTheOrderOfTheIdentityFields) {
    const std::string ordered =
        "<EQUIPMENT>\n<EQUIPMENTID>31</EQUIPMENTID>\n<PRODUCTID>2097153</PRODUCTID>\n<MODELVERSION>1</MODELVERSION>\n"
        "</EQUIPMENT>\n";
    const std::string late =
        "<EQUIPMENT>\n<PRODUCTID>2097153</PRODUCTID>\n<MODELVERSION>1</MODELVERSION>\n<EQUIPMENTID>31</EQUIPMENTID>\n"
        "<PORTS>\n<PORT>\n<EQUIPID>31</EQUIPID>\n<PORTID>3</PORTID>\n<ACTIVEID>5</ACTIVEID>\n</PORT>\n</PORTS>\n"
        "</EQUIPMENT>\n";
    CEquipment* reference = ReadItem(ordered);
    CEquipment* item = ReadItem(late);
    ASSERT_NE(reference, nullptr);
    ASSERT_NE(item, nullptr);
    // Equal counts show that the stored port 3 updated an existing port and did not add a seventh
    // or drop the rest.
    ASSERT_EQ(item->m_ports.GetSize(), reference->m_ports.GetSize());
    for (const CPort* port : item->m_ports) EXPECT_EQ(port->m_nEquipId, 31);
    ASSERT_NE(item->FindPort(3, true), nullptr);
    EXPECT_EQ(item->FindPort(3, true)->m_nActiveId, 5);
    const std::string first = WriteItem(*item);
    size_t written = 0;
    for (size_t at = first.find("<PORT>\n"); at != std::string::npos; at = first.find("<PORT>\n", at + 1)) ++written;
    EXPECT_EQ(written, size_t(reference->m_ports.GetSize())) << first;
    CEquipment* again = ReadItem(first);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(WriteItem(*again), first);
}

TEST_F(EquipmentRecordTest, AStoredPropertyTakesNothingFromTheItemReadBefore) {
    // Each stored property is read into a fresh record: what an item read
    // before stored for the same property never fills a field this one leaves out.
    auto item = [](int id, const std::string& property) {
        // The same field text goes into item property 7 and port property 41, so both property
        // readers are covered at once.
        return "<EQUIPMENT>\n<EQUIPMENTID>" + std::to_string(id) +
               "</EQUIPMENTID>\n<PRODUCTID>2097153</PRODUCTID>\n<MODELVERSION>1</MODELVERSION>\n<PROPERTYS>\n"
               "<PROPERTY>\n<PROPERTYID>7</PROPERTYID>\n" +
               property + "</PROPERTY>\n</PROPERTYS>\n<PORTS>\n<PORT>\n<PORTID>3</PORTID>\n<PROPERTY>\n"
               "<PROPERTYID>41</PROPERTYID>\n" + property + "</PROPERTY>\n</PORT>\n</PORTS>\n</EQUIPMENT>\n";
    };
    // The current flags have all 32 bits set, so any bit carried over to a later item changes its
    // text.
    const std::string full = "<VALUE>changed</VALUE>\n<CODE>9</CODE>\n<PROPFLAGSCUR>4294967295</PROPFLAGSCUR>\n"
                             "<SYNCPROPID>4</SYNCPROPID>\n";
    CProduct* model = Model(kSwitch);
    auto* portProperty = new CProperty;
    portProperty->m_nPropertyId = 41;
    portProperty->m_strValueDef = portProperty->m_strValue = L"auto";
    model->m_ports[2]->m_properties.Add(portProperty);

    // Uses id 2, like the last read, so the two written texts can be compared directly; the item
    // with the full fields in between has id 3.
    CEquipment* plain = ReadItem(item(2, ""));
    ASSERT_NE(plain, nullptr);
    const std::string expected = WriteItem(*plain);
    CEquipment* first = ReadItem(item(3, full));
    ASSERT_NE(first, nullptr);
    // Shows that the full fields were really read; without this the comparison at the end would
    // prove nothing.
    EXPECT_EQ(U(first->FindProperty(7)->m_strValue), "changed");
    EXPECT_EQ(first->FindProperty(7)->m_nSyncPropId, 4);
    CEquipment* after = ReadItem(item(2, ""));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->FindProperty(7)->m_nSyncPropId, 0);
    EXPECT_EQ(WriteItem(*after), expected);
}

TEST_F(EquipmentRecordTest, UnknownTagsAreSkippedAndAnUnboundItemIsNotKept) {
    testsupport::MessageBoxRecorder boxes;
    CEquipment* item = ReadItem(
        "<EQUIPMENT>\n<EQUIPMENTID>3</EQUIPMENTID>\n<NEWTAG>x</NEWTAG>\n<NEWBLOCK>\n<EQUIPMENTID>9</EQUIPMENTID>\n"
        "</NEWBLOCK>\n<PRODUCTID>2097153</PRODUCTID>\n<MODELVERSION>1</MODELVERSION>\n</EQUIPMENT>\n");
    ASSERT_NE(item, nullptr);
    // A field inside an unknown block is still a field of the item: the scanner
    // has no notion of the block.
    EXPECT_EQ(item->m_nProductId, kSwitch);

    // OK in the binding box keeps reading; the item is left unbound.
    boxes.Answer(IDOK);
    // No product has this id, so the item has no model and ReadItem takes it out of the design set
    // again.
    EXPECT_EQ(ReadItem("<EQUIPMENT>\n<PRODUCTID>2097999</PRODUCTID>\n<MODELVERSION>1</MODELVERSION>\n</EQUIPMENT>\n"),
              nullptr);
    EXPECT_EQ(boxes.Take().size(), 1u);
}

// Builds a chain of items, each inside the PLUGINS block of the one before. Nested(2) gives switch
// 1 with parent 0, holding plug-in 2 with parent 1; the innermost item has an empty block.
std::string Nested(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<EQUIPMENT>\n<EQUIPMENTID>" + std::to_string(i + 1) + "</EQUIPMENTID>\n<PARENT>" + std::to_string(i) +
                "</PARENT>\n<PRODUCTID>" + std::to_string(i == 0 ? kSwitch : kPlugin) +
                "</PRODUCTID>\n<MODELVERSION>1</MODELVERSION>\n<PLUGINS>\n";
    // The first loop left every level open, so all are closed together here.
    for (int i = 0; i < levels; ++i) text += "</PLUGINS>\n</EQUIPMENT>\n";
    return text;
}

TEST_F(EquipmentRecordTest, SixteenLevelsOfPluginsReadAndSeventeenThrow) {
    CEquipment* item = ReadItem(Nested(16));
    ASSERT_NE(item, nullptr);
    // Starts at 1 for the outer item, so the result counts levels and not the steps between them.
    int depth = 1;
    for (const CEquipment* level = item; !level->m_plugins.IsEmpty(); level = level->m_plugins[0]) ++depth;
    EXPECT_EQ(depth, 16);

    EXPECT_THROW(ReadItem(Nested(17)), std::length_error);
    // The count of open levels is back to 0: a new read works.
    EXPECT_NE(ReadItem(Nested(2)), nullptr);
}

}  // namespace
