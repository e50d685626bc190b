/*
 * Checks which idle lane take() hands out and how many connected ones are kept. The tests take
 * lanes, write a place into them by hand, move them back with give_back() and then look at the
 * identity or place of the lanes they get next.
 */
#include "net/transfer_lanes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora::net_detail {
namespace {

// Setting place makes the lane count as connected without any network; an empty place means no
// connection.
std::unique_ptr<TransferLane> lane_holding(TransferLanes& lanes, const std::string& place) {
  auto lane = lanes.take(place);
  lane->place = place;
  return lane;
}

TEST(TransferLanesTest, ALaneGoesBackToWhereItsConnectionLeads) {
  TransferLanes lanes("");
  auto to_a = lane_holding(lanes, "http://a:80 ");
  // Kept only to compare identity, as ownership moves back into lanes.
  TransferLane* a = to_a.get();
  lanes.give_back(std::move(to_a));

  auto to_b = lanes.take("http://b:80 ");  // a's connection is not given up for b
  EXPECT_NE(to_b.get(), a);
  auto empty = lanes.take("http://c:80 ");
  TransferLane* without_connection = empty.get();
  lanes.give_back(std::move(empty));  // its place stays empty: nothing to keep
  to_b->place = "http://b:80 ";
  lanes.give_back(std::move(to_b));

  EXPECT_EQ(lanes.take("http://a:80 ").get(), a);
  EXPECT_EQ(lanes.take("http://d:80 ").get(), without_connection);
}

TEST(TransferLanesTest, IdleConnectionsAreBoundedPerPlaceAndInAll) {
  TransferLanes lanes("");
  const std::string place = "https://a:443 ";
  std::vector<std::unique_ptr<TransferLane>> busy;
  // The lanes are all held at once; giving each back before the next take would just reuse one.
  for (std::size_t i = 0; i < TransferLanes::idle_per_place + 4; ++i)
    busy.push_back(lane_holding(lanes, place));
  for (auto& lane : busy)
    lanes.give_back(std::move(lane));
  std::size_t kept = 0;
  // Each lane taken here dies with the expression, so none is counted twice.
  while (lanes.take(place)->place == place)
    ++kept;
  EXPECT_EQ(kept, TransferLanes::idle_per_place);

  busy.clear();
  const std::size_t places = TransferLanes::idle_in_all + 6;
  for (std::size_t i = 0; i < places; ++i)
    busy.push_back(lane_holding(lanes, "http://host" + std::to_string(i) + ":80 "));
  for (auto& lane : busy)
    lanes.give_back(std::move(lane));
  for (std::size_t i = 0; i < places; ++i) {
    const std::string wanted = "http://host" + std::to_string(i) + ":80 ";
    // Lanes went back in index order, so 0 to 5 are the six dropped.
    const bool oldest = i < places - TransferLanes::idle_in_all;
    EXPECT_EQ(lanes.take(wanted)->place, oldest ? "" : wanted) << wanted;
  }
}

}  // namespace
}  // namespace velmora::net_detail
