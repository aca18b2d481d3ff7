// Register layout of the board's CAN module at driver addresses (the offset of a register
// in the module's 256-byte register block).
//
// Address  Register   Bits (7 ... 0; "-" unimplemented, reads 0)               Reset
// -------  ---------  -------------------------------------------------------  -----
// 0-23     RXF0-RXF5  acceptance filters, four registers each:                  00
//                     +0 SIDH  SID10..SID3
//                     +1 SIDL  SID2 SID1 SID0 - EXIDEN - EID17 EID16
//                     +2 EIDH  EID15..EID8
//                     +3 EIDL  EID7..EID0
// 24-31    RXM0-RXM1  acceptance masks, same layout, SIDL bit 3 unimplemented   00
//                     (filters and masks: written only in configuration mode,
//                     read as 0 outside it)
// 32-45    TXB2       transmit buffer 2 (block 32-47)                           00
// 48-61    TXB1       transmit buffer 1 (block 48-63)                           00
// 64-77    TXB0       transmit buffer 0 (block 64-79)                           00
//                     +0 CON   - TXABT TXLARB TXERR TXREQ - TXPRI1 TXPRI0
//                              (TXABT, TXLARB, TXERR read-only)
//                     +1 SIDH  SID10..SID3
//                     +2 SIDL  SID2 SID1 SID0 - EXIDE - EID17 EID16
//                     +3 EIDH, +4 EIDL
//                     +5 DLC   - TXRTR - - DLC3..DLC0
//                     +6..+13  D0..D7
// 80-93    RXB1       receive buffer 1 (block 80-95)                            00
//                     +0 CON   RXFUL RXM1 RXM0 - RXRTRRO FILHIT2 FILHIT1 FILHIT0
// 96-109   RXB0       receive buffer 0 (block 96-111)                           00
//                     +0 CON   RXFUL RXM1 RXM0 - RXRTRRO RXB0DBEN JTOFF FILHIT0
//                              (JTOFF is a read-only copy of RXB0DBEN)
//                     +1 SIDH  SID10..SID3
//                     +2 SIDL  SID2 SID1 SID0 SRR EXID - EID17 EID16
//                              (SRR: standard remote frame)
//                     +3 EIDH, +4 EIDL
//                     +5 DLC   - RXRTR RB1 RB0 DLC3..DLC0  (RB1, RB0 read 0)
//                     +6..+13  D0..D7
//                     Receive buffers are read-only apart from RXM, RXB0DBEN and
//                     RXFUL, which software can only clear (releasing the buffer).
// 46,47 62,63 78,79 94,95
//                     read-only copies of CANSTAT and CANCON (offsets 14 and 15 of
//                     each buffer block)
// 110      CANSTAT    OPMODE2..0 - ICODE2..0 -  (read-only)                     80
// 111      CANCON     REQOP2..0 ABAT WIN2..0 -                                  80
// 112      BRGCON1    SJW1 SJW0 BRP5..BRP0          (configuration mode only)   00
// 113      BRGCON2    SEG2PHTS SAM PHSEG1(2..0) PRSEG(2..0)    (config. only)   00
// 114      BRGCON3    - WAKFIL - - - PHSEG2(2..0)              (config. only)   00
// 115      CIOCON     TX1SRC TX1EN ENDRHI CANCAP - - - -       (config. only)   00
// 116      COMSTAT    RXB0OVFL RXB1OVFL TXBO TXBP RXBP TXWARN RXWARN EWARN      00
//                     (overflow bits: software can only clear them; the rest
//                     read-only, following the error counters)
// 117      RXERRCNT   receive error counter (read-only)                         00
// 118      TXERRCNT   transmit error counter (read-only; 255 while bus-off)     00
// 163      PIE3       IRXIE WAKIE ERRIE TXB2IE TXB1IE TXB0IE RXB1IE RXB0IE      00
// 164      PIR3       IRXIF WAKIF ERRIF TXB2IF TXB1IF TXB0IF RXB1IF RXB0IF      00
// 165      IPR3       IRXIP WAKIP ERRIP TXB2IP TXB1IP TXB0IP RXB1IP RXB0IP      FF
// others   -          unimplemented: read 0, writes ignored
//
// Operating modes (OPMODE in CANSTAT, REQOP in CANCON): 000 normal, 001 disable,
// 010 loopback, 011 listen only, 100 configuration (REQOP 101-111 also select
// configuration). ICODE names the highest-priority interrupt that is both flagged in PIR3
// and enabled in PIE3: 001 error, 010 wake-up, 011 TXB0, 100 TXB1, 101 TXB2, 110 RXB0,
// 111 RXB1, 000 none. FILHIT: 0/1 = RXF0/RXF1 (RXB0); 000/001 = RXF0/RXF1 after a
// double-buffer rollover into RXB1, 010-101 = RXF2-RXF5 (RXB1). RXM: 00 valid frames
// through the filters (EXIDEN must match the frame's format), 01 standard frames only,
// 10 extended frames only (both compare the filters as if EXIDEN matched), 11 every frame,
// filters ignored.
#pragma once

#include <cstdint>

namespace BoardSim::CanReg {

inline constexpr uint32_t kRegisterCount = 256;

// Filters and masks.
inline constexpr uint8_t kFilter0 = 0;   // RXFn at kFilter0 + 4n, n = 0..5
inline constexpr uint8_t kMask0 = 24;    // RXMn at kMask0 + 4n, n = 0..1
inline constexpr uint8_t kFilterCount = 6;
inline constexpr uint8_t kSidh = 0, kSidl = 1, kEidh = 2, kEidl = 3;  // offsets in a filter

// Buffers: offsets inside a block.
inline constexpr uint8_t kTxb0 = 64, kTxb1 = 48, kTxb2 = 32;
inline constexpr uint8_t kRxb0 = 96, kRxb1 = 80;
inline constexpr uint8_t kBufCon = 0, kBufSidh = 1, kBufSidl = 2, kBufEidh = 3, kBufEidl = 4,
                         kBufDlc = 5, kBufData = 6;
inline constexpr uint8_t kBlockCanstatCopy = 14, kBlockCanconCopy = 15;

constexpr uint8_t TxBufferAddress(unsigned buffer) noexcept {
  return static_cast<uint8_t>(kTxb0 - 16 * buffer);
}
constexpr uint8_t RxBufferAddress(unsigned buffer) noexcept {
  return static_cast<uint8_t>(kRxb0 - 16 * buffer);
}

// Control and status.
inline constexpr uint8_t kCanstat = 110, kCancon = 111;
inline constexpr uint8_t kBrgcon1 = 112, kBrgcon2 = 113, kBrgcon3 = 114, kCiocon = 115;
inline constexpr uint8_t kComstat = 116, kRxerrcnt = 117, kTxerrcnt = 118;
inline constexpr uint8_t kPie3 = 163, kPir3 = 164, kIpr3 = 165;

// TXBnCON.
inline constexpr uint8_t kTxAbt = 0x40, kTxLarb = 0x20, kTxErr = 0x10, kTxReq = 0x08,
                         kTxPri = 0x03;
// TXBnSIDL / RXBnSIDL / filter SIDL.
inline constexpr uint8_t kSidlSrr = 0x10, kSidlExide = 0x08;
// TXBnDLC / RXBnDLC.
inline constexpr uint8_t kDlcRtr = 0x40, kDlcMask = 0x0F;
// RXBnCON.
inline constexpr uint8_t kRxFul = 0x80, kRxMode = 0x60, kRxRtrRo = 0x08, kRxb0DbEn = 0x04,
                         kRxb0JtOff = 0x02, kRxb0FilHit = 0x01, kRxb1FilHit = 0x07;
inline constexpr uint8_t kRxModeFiltered = 0, kRxModeStandard = 1, kRxModeExtended = 2,
                         kRxModeAll = 3;
// CANCON.
inline constexpr uint8_t kReqOp = 0xE0, kAbat = 0x10, kWin = 0x0E;
// COMSTAT.
inline constexpr uint8_t kRxb0Ovfl = 0x80, kRxb1Ovfl = 0x40, kTxBo = 0x20, kTxBp = 0x10,
                         kRxBp = 0x08, kTxWarn = 0x04, kRxWarn = 0x02, kEWarn = 0x01;
// PIE3 / PIR3 / IPR3.
inline constexpr uint8_t kRxb0If = 0x01, kRxb1If = 0x02, kTxb0If = 0x04, kTxb1If = 0x08,
                         kTxb2If = 0x10, kErrIf = 0x20, kWakIf = 0x40, kIrxIf = 0x80;

}  // namespace BoardSim::CanReg
