#include "pc/pic_8259.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/pc_bus.h"
#include "support/bound_part.h"

namespace quill {
namespace {

std::vector<int> taken;
Pic8259Pair* the_pic = nullptr;
bool send_eoi = true;

// Handlers that note their vector, quiet the line and end the interrupt as
// the door's own handler does (slave first, then master).
template <int IRQ>
void handler() {
    taken.push_back(IRQ);
    the_pic->set_irq(IRQ, false);
    if (!send_eoi) return;
    if (IRQ >= 8) io_out(0xA0, 0x20);
    io_out(0x20, 0x20);
}

class PicTest : public ::testing::Test {
protected:
    void SetUp() override {
        taken.clear();
        send_eoi = true;
        the_pic = &pic;
        attach_device(&pic);
        set_interrupt_vector(Pic8259Pair::vector_of(3), handler<3>);
        set_interrupt_vector(Pic8259Pair::vector_of(4), handler<4>);
        set_interrupt_vector(Pic8259Pair::vector_of(10), handler<10>);
    }

    testing::BoundPc machine;
    Pic8259Pair pic;
};

TEST_F(PicTest, VectorsOfThePc) {
    EXPECT_EQ(Pic8259Pair::vector_of(0), 0x08);
    EXPECT_EQ(Pic8259Pair::vector_of(4), 0x0C);
    EXPECT_EQ(Pic8259Pair::vector_of(3), 0x0B);
    EXPECT_EQ(Pic8259Pair::vector_of(8), 0x70);
    EXPECT_EQ(Pic8259Pair::vector_of(10), 0x72);
    EXPECT_EQ(Pic8259Pair::vector_of(15), 0x77);
}

TEST_F(PicTest, MaskedLineWaitsForItsBitToClear) {
    EXPECT_EQ(io_in(0x21), 0xFB);
    pic.set_irq(4, true);
    EXPECT_TRUE(taken.empty());
    io_out(0x21, 0xFB & 0xEF);
    EXPECT_EQ(taken, std::vector<int>{4});
    EXPECT_EQ(pic.in_service(0), 0);
    EXPECT_EQ(pic.eoi_count(0), 1);
}

TEST_F(PicTest, InterruptFlagHoldsRequestsBack) {
    io_out(0x21, 0xE3);  // IRQ 3 and 4 open
    disable_interrupts();
    pic.set_irq(4, true);
    pic.set_irq(3, true);
    EXPECT_TRUE(taken.empty());
    enable_interrupts();
    // The higher priority (lower number) goes first.
    EXPECT_EQ(taken, (std::vector<int>{3, 4}));
}

TEST_F(PicTest, SlaveRequestsNeedTheCascadeAndEndAtBoth) {
    io_out(0xA1, 0xFB);  // IRQ 10
    pic.set_irq(10, true);
    EXPECT_EQ(taken, std::vector<int>{10});
    EXPECT_EQ(pic.eoi_count(1), 1);
    EXPECT_EQ(pic.eoi_count(0), 1);
    EXPECT_EQ(pic.in_service(1), 0);

    io_out(0x21, 0xFF);  // cascade closed
    pic.set_irq(10, true);
    EXPECT_EQ(taken.size(), 1u);
    io_out(0x21, 0xFB);
    EXPECT_EQ(taken.size(), 2u);
}

TEST_F(PicTest, WithoutEndOfInterruptTheLevelStaysInService) {
    io_out(0x21, 0xE3);
    send_eoi = false;
    pic.set_irq(4, true);
    pic.set_irq(4, true);
    EXPECT_EQ(taken.size(), 1u);
    EXPECT_EQ(pic.in_service(0), 0x10);
    // A lower level than the one in service waits too; a higher one does not.
    pic.set_irq(3, true);
    EXPECT_EQ(taken.size(), 2u);
    io_out(0x20, 0x20);  // ends IRQ 3, the highest in service
    EXPECT_EQ(pic.in_service(0), 0x10);
    // The second request of IRQ 4 is still there: its specific end of
    // interrupt lets it in at once.
    io_out(0x20, 0x64);
    EXPECT_EQ(taken, (std::vector<int>{4, 3, 4}));
    EXPECT_EQ(pic.in_service(0), 0x10);
}

TEST_F(PicTest, LineWithoutHandlerIsNotTaken) {
    set_interrupt_vector(Pic8259Pair::vector_of(4), nullptr);
    io_out(0x21, 0xEB);
    pic.set_irq(4, true);
    EXPECT_EQ(pic.in_service(0), 0);
}

}  // namespace
}  // namespace quill
