#include <gtest/gtest.h>

#include "media/object_creation.h"
#include "tests/media/graph_fixture.h"

namespace {

using MediaObjectCreation = ComTest;

TEST_F(MediaObjectCreation, CreatesByClassAndCountsWhatWasMade) {
    unsigned before = CountCreatedObjects(CLSID_SampleGrabber);
    ComPtr<IBaseFilter> grabber;
    ASSERT_EQ(CreateObject(CLSID_SampleGrabber, grabber), S_OK);
    ASSERT_TRUE(grabber);
    CLSID clsid;
    ASSERT_EQ(grabber->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_SampleGrabber));
    EXPECT_EQ(CountCreatedObjects(CLSID_SampleGrabber), before + 1);
}

// A class the platform does not register (Wine lacks the infinite pin tee) is reported as such,
// so that a stand-in can take its place; nothing is counted.
TEST_F(MediaObjectCreation, UnregisteredClassFailsWithNoObject) {
    const CLSID unregistered = {0x1c0f6a2e, 0x8b11, 0x4f07, {0x93, 0x2d, 0x51, 0x6e, 0x0a, 0x4c, 0x7b, 0x19}};
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(CreateObject(unregistered, filter), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(filter);
    EXPECT_EQ(CountCreatedObjects(unregistered), 0u);
}

TEST_F(MediaObjectCreation, WrongInterfaceFailsWithNoObject) {
    ComPtr<IMediaControl> control;
    EXPECT_EQ(CreateObject(CLSID_NullRenderer, control), E_NOINTERFACE);
    EXPECT_FALSE(control);
}

}  // namespace
