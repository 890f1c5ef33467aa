/*
 * Checks that an id is a prefix, then time and counter in base 36, then a random tail, and that
 * ids made together stay distinct.
 */
#include "domain/ids.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace hourglen;

namespace {

TEST(IdsTest, formatsTheSpecifiedExample) {
    // 0.5 in base 36 is 0.i: the random part is shorter when the expansion ends.
    EXPECT_EQ(formatId("e", 1'760'000'000'000, 1, std::uint64_t{1} << 52), "e_mgj6k3cw1_i");
    // Time 0 and counter 35 give 0 and z; a zero random part leaves the tail empty.
    EXPECT_EQ(formatId("pn", 0, 35, 0), "pn_0z_");
}

TEST(IdsTest, randomPartIsSixBase36Digits) {
    std::string id = formatId("t", 1'760'000'000'000, 1, 0x1234'5678'9abc'dULL);
    ASSERT_EQ(id.rfind("t_mgj6k3cw1_", 0), 0u);
    std::string tail = id.substr(std::string("t_mgj6k3cw1_").size());
    EXPECT_EQ(tail.size(), 6u);
    EXPECT_EQ(tail.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
}

TEST(IdsTest, identifiersMadeTogetherDifferEvenAcrossThreads) {
    // Sized beforehand, so each thread writes to its own slots without a lock.
    std::vector<std::string> ids(4000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i)
                ids[t * 1000 + i] = genId("e");
        });
    for (auto& th : threads)
        th.join();
    std::set<std::string> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size());
}

TEST(IdsTest, base36) {
    EXPECT_EQ(toBase36(0), "0");
    EXPECT_EQ(toBase36(35), "z");
    EXPECT_EQ(toBase36(36), "10");
    EXPECT_EQ(toBase36(1'760'000'000'000), "mgj6k3cw");
}

} // namespace
