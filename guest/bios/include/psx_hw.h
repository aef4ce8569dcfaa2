/* guest/bios/include/psx_hw.h — console I/O registers as guest C sees them.
 * Guest-only (MIPS): volatile accessors over the physical I/O addresses. */
#ifndef QV_PSX_HW_H
#define QV_PSX_HW_H

#include <stdint.h>

#define HW_REG32(a) (*(volatile uint32_t *)(a))
#define HW_REG16(a) (*(volatile uint16_t *)(a))
#define HW_REG8(a) (*(volatile uint8_t *)(a))

/* Memory control. */
#define HW_EXP1_BASE HW_REG32(0x1F801000u)
#define HW_EXP2_BASE HW_REG32(0x1F801004u)
#define HW_EXP1_DELAY HW_REG32(0x1F801008u)
#define HW_EXP3_DELAY HW_REG32(0x1F80100Cu)
#define HW_BIOS_DELAY HW_REG32(0x1F801010u)
#define HW_SPU_DELAY HW_REG32(0x1F801014u)
#define HW_CDROM_DELAY HW_REG32(0x1F801018u)
#define HW_EXP2_DELAY HW_REG32(0x1F80101Cu)
#define HW_COM_DELAY HW_REG32(0x1F801020u)
#define HW_RAM_SIZE HW_REG32(0x1F801060u)
#define HW_CACHE_CTRL HW_REG32(0xFFFE0130u)

/* Interrupt controller. Bits: 0 vblank, 1 GPU, 2 CD-ROM, 3 DMA, 4-6 root
 * counters 0-2, 7 pads and cards, 8 serial, 9 SPU, 10 lightpen/PIO. */
#define HW_I_STAT HW_REG32(0x1F801070u)
#define HW_I_MASK HW_REG32(0x1F801074u)
#define HW_IRQ_VBLANK 0x001u
#define HW_IRQ_DMA 0x008u
#define HW_IRQ_RCNT0 0x010u
#define HW_IRQ_RCNT1 0x020u
#define HW_IRQ_RCNT2 0x040u

/* DMA controller: channel n registers at 0x1F801080 + 16n. */
#define HW_DMA_MADR(n) HW_REG32(0x1F801080u + 16u * (n))
#define HW_DMA_BCR(n) HW_REG32(0x1F801084u + 16u * (n))
#define HW_DMA_CHCR(n) HW_REG32(0x1F801088u + 16u * (n))
#define HW_DPCR HW_REG32(0x1F8010F0u)
#define HW_DICR HW_REG32(0x1F8010F4u)
#define HW_DMA_GPU 2u
#define HW_DMA_OTC 6u

/* Root counters: counter n at 0x1F801100 + 16n. */
#define HW_RCNT_COUNT(n) HW_REG32(0x1F801100u + 16u * (n))
#define HW_RCNT_MODE(n) HW_REG32(0x1F801104u + 16u * (n))
#define HW_RCNT_TARGET(n) HW_REG32(0x1F801108u + 16u * (n))

/* GPU. */
#define HW_GP0 HW_REG32(0x1F801810u)
#define HW_GP1 HW_REG32(0x1F801814u)
#define HW_GPUREAD HW_REG32(0x1F801810u)
#define HW_GPUSTAT HW_REG32(0x1F801814u)
#define HW_GPUSTAT_CMD_READY (1u << 26)
#define HW_GPUSTAT_DMA_READY (1u << 28)

/* Serial port 0: the pads and memory cards. */
#define HW_SIO_DATA HW_REG8(0x1F801040u)
#define HW_SIO_STAT HW_REG16(0x1F801044u)
#define HW_SIO_MODE HW_REG16(0x1F801048u)
#define HW_SIO_CTRL HW_REG16(0x1F80104Au)
#define HW_SIO_BAUD HW_REG16(0x1F80104Eu)
#define HW_SIO_STAT_TX_DONE 0x0004u
#define HW_SIO_STAT_IRQ 0x0200u
#define HW_SIO_CTRL_SELECT 0x1003u /* transmit, select, /ACK interrupt */
#define HW_SIO_CTRL_PORT2 0x2000u
#define HW_SIO_CTRL_ACKNOWLEDGE 0x0010u
#define HW_IRQ_SIO 0x080u

/* SPU main control and volume (muted at boot). */
#define HW_SPU_MAIN_VOL_L HW_REG16(0x1F801D80u)
#define HW_SPU_MAIN_VOL_R HW_REG16(0x1F801D82u)
#define HW_SPU_CTRL HW_REG16(0x1F801DAAu)

/* Expansion region 2: the development boards' serial port, where character
 * output goes when no host takes it. */
#define HW_EXP2_TTY HW_REG8(0x1F802023u)

#endif
