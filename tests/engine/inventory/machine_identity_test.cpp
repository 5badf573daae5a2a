/*
 * Checks how the model and serial number are read from the DMI files of a fake machine, and the
 * result codes of the query wrapper over the same files. The table puts the two attributes into
 * different conditions and compares the result and both texts. The wrapper test takes one object
 * through connecting, querying, stepping and reading properties to its release. Its lines depend
 * on their order, because a code reflects the state left by the calls before it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/inventory/machine_identity.h"
#include "engine/inventory/win32_data.h"
#include "inventory_helpers.h"

namespace {

// How one DMI attribute of the fake machine looks.
enum class Attribute { kValue, kAbsent, kUnreadable };

// An expected "before" means that the read must leave the caller's text alone. A text in the row
// counts only when its attribute is kValue, and without dmi_folder neither attribute is created.
struct IdentityCase {
    const char* name;
    bool dmi_folder;
    Attribute model;
    const char* model_text;
    Attribute serial;
    const char* serial_text;
    int result;
    const char* expected_model;
    const char* expected_serial;
};

void Seed(const TestMachine& machine, const std::string& name, Attribute how, const char* text) {
    switch (how) {
        case Attribute::kValue:
            machine.WriteDmi(name, text);
            break;
        case Attribute::kAbsent:
            break;
        case Attribute::kUnreadable:
            // A folder in the attribute's place opens but cannot be read, also for root.
            std::filesystem::create_directories(machine.Root() / "sys/class/dmi/id" / name);
            break;
    }
}

class ReadModelAndSerialTest : public testing::TestWithParam<IdentityCase> {};

TEST_P(ReadModelAndSerialTest, ReadsTheDmiAttributes) {
    const IdentityCase& c = GetParam();
    TestMachine machine;
    if (c.dmi_folder) {
        std::filesystem::create_directories(machine.Root() / "sys/class/dmi/id");
        Seed(machine, "product_name", c.model, c.model_text);
        Seed(machine, "product_serial", c.serial, c.serial_text);
    }
    std::string model = "before";
    std::string serial = "before";
    // The serial number goes first here, while the table lists the model first. Both are strings,
    // so the compiler would not notice a swap.
    EXPECT_EQ(ReadModelAndSerial(serial, model), c.result);
    EXPECT_EQ(model, c.expected_model);
    EXPECT_EQ(serial, c.expected_serial);
}

// The result is 1 only when both attributes are read. The model comes first: if it is absent, the
// serial number is not stored even though it exists, and if only the serial number fails, the
// model is already set although the result is 0. An empty attribute counts as read.
INSTANTIATE_TEST_SUITE_P(
    Machines, ReadModelAndSerialTest,
    testing::Values(
        IdentityCase{"Both", true, Attribute::kValue, "NV-4410 Pro", Attribute::kValue, "SN 0042", 1,
                     "NV-4410 Pro", "SN 0042"},
        IdentityCase{"EmptyModel", true, Attribute::kValue, "", Attribute::kValue, "SN1", 1, "", "SN1"},
        IdentityCase{"NoDmiTables", false, Attribute::kAbsent, "", Attribute::kAbsent, "", 0, "before",
                     "before"},
        IdentityCase{"AbsentModel", true, Attribute::kAbsent, "", Attribute::kValue, "SN1", 0, "before",
                     "before"},
        IdentityCase{"AbsentSerial", true, Attribute::kValue, "M", Attribute::kAbsent, "", 0, "M", "before"},
        IdentityCase{"UnreadableSerial", true, Attribute::kValue, "M", Attribute::kUnreadable, "", 0, "M",
                     "before"}),
    [](const testing::TestParamInfo<IdentityCase>& info) { return std::string(info.param.name); });

TEST(ReadModelAndSerial, KeepsInnerLineEndsAndDropsOnlyTheKernelsOwn) {
    TestMachine machine;
    // Written with WriteFile because WriteDmi would add a line end of its own. One of the two line
    // ends goes, the other belongs to the value.
    machine.WriteFile("sys/class/dmi/id/product_name", "Model\n\n");
    // No line end at all, so nothing is cut, and the trailing blanks stay.
    machine.WriteFile("sys/class/dmi/id/product_serial", "S  ");
    std::string model;
    std::string serial;
    EXPECT_EQ(ReadModelAndSerial(serial, model), 1);
    EXPECT_EQ(model, "Model\n");
    EXPECT_EQ(serial, "S  ");
}

TEST(CWin32Data, ResultCodesOfTheWrapper) {
    TestMachine machine;
    machine.WriteDmi("product_name", "Model");
    CWin32Data data;
    std::string text;
    uint32_t number = 0;
    int count = 1;

    EXPECT_EQ(data.Query("WQL", "Select * from Win32_BIOS"), -1) << "not connected";
    EXPECT_EQ(data.Connect("ROOT\\DEFAULT"), -4);
    // The failed attempt before does not stop a later one from connecting.
    EXPECT_EQ(data.Connect("root\\cimv2"), 0);
    EXPECT_EQ(data.Next(), -1) << "no query yet";
    EXPECT_EQ(data.GetStringProperty("Model", text, count), -1) << "no current object";
    // Three queries are refused: another language, a class that is not offered, and a list of
    // properties instead of "*". The connection survives them, as the next query succeeds.
    EXPECT_EQ(data.Query("SQL", "Select * from Win32_ComputerSystem"), -1);
    EXPECT_EQ(data.Query("WQL", "Select * from Win32_Process"), -1);
    EXPECT_EQ(data.Query("WQL", "Select Model from Win32_ComputerSystem"), -1);
    EXPECT_EQ(data.Query("WQL", "Select * from Win32_ComputerSystem"), 0);
    EXPECT_EQ(data.Next(), 0);
    EXPECT_EQ(data.FetchedCount(), 1);
    // Reaching the end keeps the object fetched before it, and the property reads below still work
    // on that one.
    EXPECT_EQ(data.Next(), -2) << "one object per class";
    // The codes tell the reasons apart: -2 for an unknown property, -3 for a known one without a
    // value, -4 for a value of the wrong type.
    EXPECT_EQ(data.GetStringProperty("NoSuchProperty", text, count), -2);
    EXPECT_EQ(data.GetStringProperty("Manufacturer", text, count), -3) << "sys_vendor absent: null";
    EXPECT_EQ(data.GetNumberProperty("Model", number, count), -4) << "a string is no number";
    // A value other than 1, so that the 1 below must come from the call.
    count = 7;
    EXPECT_EQ(data.GetStringProperty("Model", text, count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(text, "Model");

    // Releasing drops both the current object and the query, so the two calls give the same -1 as
    // before the first query.
    data.Release();
    EXPECT_EQ(data.GetStringProperty("Model", text, count), -1);
    EXPECT_EQ(data.Next(), -1);
}

}  // namespace
