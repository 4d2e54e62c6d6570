// The live tests run inside a QCoreApplication, as zun-live does, and stop
// the servers they started when they end.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tests/audio/pulse_server.h"

namespace {
class StopSoundServer : public ::testing::Environment {
public:
    void TearDown() override { PulseServer::Instance().Stop(); }
};
}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    ::testing::AddGlobalTestEnvironment(new StopSoundServer);
    return RUN_ALL_TESTS();
}
