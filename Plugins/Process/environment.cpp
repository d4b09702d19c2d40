// EnvironmentZQV: a table of environment entries that is always empty here.
#include "host_entries.h"
#include "records.h"

namespace zqv {

namespace {

// The constructor zeroes both fields and no member writes them afterwards.
struct EnvironmentData {
  std::int32_t count;
  std::int32_t reserved;
};

// Writes through instanceData for EnvironmentClass, so the object has to be an EnvironmentZQV.
void EnvironmentConstructor(VELTobjectStruct* object) {
  *instanceData<EnvironmentData>(EnvironmentClass, object) = EnvironmentData{0, 0};
}

void EnvironmentDestructor(VELTobjectStruct*) {}

// Both arrays are made with upper bound -1, the same as the other members' empty answers.
VELTobjectStruct* GetLines(VELTobjectStruct*) { return VELTCreateArray(kVELTArrayString, -1); }
VELTobjectStruct* GetNames(VELTobjectStruct*) { return VELTCreateArray(kVELTArrayString, -1); }
// Update, the lookups and Add do nothing: names, values and Get answer nil, Add answers False, and
// an assigned value is dropped.
void QXUpdateEnvironment(VELTobjectStruct*) {}
VELTstringStruct* QXGetEnvironmentName(VELTobjectStruct*, std::int32_t) { return nullptr; }
VELTstringStruct* QXGetEnvironmentValue(VELTobjectStruct*, std::int32_t) { return nullptr; }
void QXSetEnvironmentValue(VELTobjectStruct*, std::int32_t, VELTstringStruct*) {}
VELTstringStruct* QXGetEnvironment(VELTobjectStruct*, VELTstringStruct*) { return nullptr; }
bool QXAddEnvironment(VELTobjectStruct*, VELTstringStruct*, VELTstringStruct*) { return false; }

VELTproperty EnvironmentProperties[] = {
    {0, "Count", "Integer", kVELTPropertyFlags, kVELTFieldBacked, 0, 0, 0, 0, 0, 0, 0},
};

// Value has both a getter and a setter, so Value(i) = s is accepted and ignored.
VELTmethodDefinition EnvironmentMethods[] = {
    {word(GetLines), 0, "Lines as string()", kVELTMethodFlags, 0, 0},
    {word(GetNames), 0, "Names as string()", kVELTMethodFlags, 0, 0},
    {word(QXUpdateEnvironment), 0, "Update", kVELTMethodFlags, 0, 0},
    {word(QXGetEnvironmentName), 0, "Name(Index as integer) as string", kVELTMethodFlags, 0, 0},
    {word(QXGetEnvironmentValue), word(QXSetEnvironmentValue), "Value(Index as integer) as string",
     kVELTMethodFlags, 0, 0},
    {word(QXGetEnvironment), 0, "Get(name as string) as string", kVELTMethodFlags, 0, 0},
    {word(QXAddEnvironment), 0, "Add(name as string,value as string) as boolean", kVELTMethodFlags, 0, 0},
};

}  // namespace

// dataSize comes from EnvironmentData, so the two stay the same size.
VELTclassDefinition EnvironmentClass = classRecord({
    .name = "EnvironmentZQV",
    .dataSize = sizeof(EnvironmentData),
    .constructor = word(EnvironmentConstructor),
    .destructor = word(EnvironmentDestructor),
    .properties = tableWord(EnvironmentProperties),
    .propertyCount = countOf(EnvironmentProperties),
    .methods = tableWord(EnvironmentMethods),
    .methodCount = countOf(EnvironmentMethods),
    .sharedMethods = 0,
    .sharedMethodCount = 0,
});

}  // namespace zqv
