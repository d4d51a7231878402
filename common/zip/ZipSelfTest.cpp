/*
 * Checks an archive entry by reading, decrypting and unpacking it, then comparing its CRC-32 and
 * size with the recorded ones; the data can be written out on the way. The header step validates
 * the entry and leaves the archive stream at its first data byte, and the engine reads on from
 * there. The buffers, the master key cache and the zlib block manager are members used by every
 * run, so one object can test only one entry at a time. Error codes are set ahead of a risky step,
 * so that a failure there already carries its stage; success ends with a base code of 0.
 */
#include "ZipDecryption.h"
#include "ZipWriter.h"

bool TCompressZip64::GetFileByNoExtractData(int index, TZipFileHeader &zfh, TWinZipAESExtraHeader &winZipAES,
                                            int64_t &compSize, int64_t &uncompSize, TErrorCode &errorCode)
{
    // An index out of range returns with this code. The outputs are cleared next, so they hold
    // defined values on every early return.
    errorCode.Reset(307, 1600);
    zfh = TZipFileHeader();
    winZipAES = TWinZipAESExtraHeader();
    compSize = 0;
    uncompSize = 0;
    if (index < 0 || index >= FilesCount())
        return false;
    const TCentralDirInfo &info = *CentralDir[size_t(index)];
    try {
        errorCode.Set(100, 1605);
        errorCode.Set(302, 1610);
        const int64_t offset = info.relOffsetLH64;
        if (offset < 0 || !OutStream->seek(offset) || OutStream->pos() != offset)
            return false;
        uint8_t hb[TZipFileHeader::Size];
        ReadStreamExact(OutStream, hb, sizeof hb);
        zfh.Load(hb);
        if (zfh.signature != ZipLocalSig) {
            errorCode.Set(304, 1615);
            return false;
        }
        // The name and the extra field are read as one block, so the extra records start at
        // nameLength.
        InBuffer.Clear();
        InBuffer.ReservedBytes = 0;
        const int nameExtra = zfh.nameLength + zfh.extraLength;
        InBuffer.AppendFromStream(OutStream, nameExtra);
        int pos = zfh.nameLength;
        // Each record has a 2-byte id, a 2-byte size and then that many bytes; a record of size 7
        // moves pos on by 11. Fewer than 4 bytes left cannot hold another record.
        while (pos + 4 <= InBuffer.Count) {
            const uint16_t id = GetLE16(InBuffer.GetPByte(pos));
            const uint16_t size = GetLE16(InBuffer.GetPByte(pos + 2));
            // A record that claims to reach past the end stops the scan without an error, and
            // whatever was loaded before it stands.
            if (pos + 4 + size > InBuffer.Count)
                break;
            // 0x9901 marks the WinZip AES record, whose body has 7 bytes. Load gets the start of
            // the record, including id and size. If there are several, the last one counts.
            if (id == 0x9901 && size >= 7)
                winZipAES.Load(InBuffer.GetPByte(pos));
            pos += 4 + size;
        }
        const int64_t dataStart = offset + TZipFileHeader::Size + nameExtra;
        // TestEngine is given no offset, so the stream must stand exactly on the first data byte
        // here.
        if (OutStream->pos() != dataStart)
            return false;
        // The sizes come from the central directory, because a local header may leave them at zero
        // when a data descriptor follows.
        compSize = info.compSize64;
        uncompSize = info.unCompSize64;
        if (compSize < 0) {
            errorCode.Set(304, 1617);
            errorCode.DbgError = QStringLiteral("Compressed size %1 < 0").arg(compSize);
            return false;
        }
        if (uncompSize < 0) {
            errorCode.Set(304, 1618);
            errorCode.DbgError = QStringLiteral("Uncompressed size %1 < 0").arg(uncompSize);
            return false;
        }
        // The CRC-32 of no data is 0, so an empty entry with another value contradicts itself.
        // AE-2 entries are exempt, as that format does not use the CRC field.
        const bool ae2 = zfh.compMethod == 99 && winZipAES.VendorVer == 2;
        if (uncompSize == 0 && zfh.crc32 != 0 && !ae2) {
            errorCode.Set(306, 1645);
            return false;
        }
        errorCode.Set(0, 1650);
        return true;
    } catch (const std::exception &e) {
        ZipCatchException(errorCode, e);
        return false;
    }
}

bool TCompressZip64::TestFileByNo(int index, const TOnFileProgressEvent &aOnTestFileProgress,
                                  TErrorCode &errorCode)
{
    TZipFileHeader zfh;
    TWinZipAESExtraHeader aes;
    int64_t compSize, uncompSize;
    if (!GetFileByNoExtractData(index, zfh, aes, compSize, uncompSize, errorCode))
        return false;
    // There is nothing to decrypt or unpack, and the CRC was already checked against the empty
    // entry above.
    if (uncompSize == 0)
        return true;
    // Created on first need and then kept, so that later entries with the same password can reuse
    // the derived key.
    if (!DecMasterSessionKey)
        DecMasterSessionKey = std::make_unique<TMasterSessionKey>();
    if (!EncBuffer)
        EncBuffer = std::make_unique<TBufferBytes>(InBuffer.SizeX(), BufferGrowStep);
    // The null output stream makes this a check only, and without a password request a wrong
    // password fails at once.
    return TestEngine(Password, compSize, uncompSize, aes, zfh, nullptr, nullptr, OutStream, nullptr,
                      aOnTestFileProgress, errorCode);
}

// password is both input and output: each one obtained from passwordRequest replaces it, so the
// caller is left with the last one tried. A null outStream skips writing, while the CRC and size
// are still checked.
bool TCompressZip64::TestEngine(QString &password, int64_t compSize, int64_t uncompSize,
                                const TWinZipAESExtraHeader &aes, const TZipFileHeader &zfh,
                                QIODevice *outStream, TBufferZipData *firstDataBuf, QIODevice *sourceStream,
                                const TPasswordRequest &passwordRequest, const TOnFileProgressEvent &progress,
                                TErrorCode &errorCode)
{
    errorCode.Reset(100, 1540);
    // These totals stay 0 when uncompSize is 0, and the comparisons at the end still apply to
    // them.
    uint32_t crc = 0;
    int64_t processed = 0;
    const bool ae2 = zfh.compMethod == 99 && aes.VendorVer == 2;
    if (!DecMasterSessionKey)
        DecMasterSessionKey = std::make_unique<TMasterSessionKey>();
    if (!EncBuffer)
        EncBuffer = std::make_unique<TBufferBytes>(InBuffer.SizeX(), BufferGrowStep);
    try {
        if (uncompSize > 0) {
            uint16_t method = zfh.compMethod;
            std::unique_ptr<TZIPFileDataDecryptor> dec;
            TBufferCustom *hdr = EncBuffer.get();
            // Bit 0 means encrypted and bit 6 strong encryption. The branches run from the most
            // specific to the plain case, since all three schemes set bit 0; testing it alone
            // first would send AES entries to the traditional decryptor.
            if ((zfh.genPurposeFlag & 0x0001) && (zfh.genPurposeFlag & 0x0040)) {
                dec = MakeZipDecryptor<TZIPFileDataStreamDecryptor_PKWAREStrong,
                                       TZIPFileDataBufferDecryptor_PKWAREStrong>(
                    hdr, sourceStream, firstDataBuf, compSize, *DecMasterSessionKey);
            } else if ((zfh.genPurposeFlag & 0x0001) && zfh.compMethod == 99) {
                if (aes.HeaderID != 0x9901 || aes.VendorID != 0x4541) {
                    errorCode.Set(309, 1550);
                    return false;
                }
                // The range must be checked before the strength is turned into an enum value by
                // adding it to zeaWinZipAES128; strength 2 gives the value one above.
                if (aes.EncStrength < 1 || aes.EncStrength > 3) {
                    errorCode.Set(309, 1545);
                    return false;
                }
                dec =
                    MakeZipDecryptor<TZIPFileDataStreamDecryptor_WinZip, TZIPFileDataBufferDecryptor_WinZip>(
                        hdr, sourceStream, firstDataBuf, compSize,
                        TZipEncAlgorithm(zeaWinZipAES128 + aes.EncStrength - 1));
                // Method 99 only marks WinZip AES; the real compression method is in the extra
                // record.
                method = aes.CompMethod;
            } else if (zfh.genPurposeFlag & 0x0001) {
                dec = MakeZipDecryptor<TZIPFileDataStreamDecryptor_PKWARETraditional,
                                       TZIPFileDataBufferDecryptor_PKWARETraditional>(
                    hdr, sourceStream, firstDataBuf, compSize, zfh);
            } else {
                dec = MakeZipDecryptor<TZIPFileDataStreamDecryptor_None, TZIPFileDataBufferDecryptor_None>(
                    hdr, sourceStream, firstDataBuf, compSize);
            }

            // Repeats until Init accepts the password. Code 305 with a callback present asks for
            // another and tries again; any other failure, or no callback, ends the test.
            for (;;) {
                TErrorCode ec;
                // Starting from zero lets the code below tell whether Init reported a reason of
                // its own. If it did not, 305 is reported.
                ec.Set(0, 0);
                if (dec->Init(password, ec))
                    break;
                if (ec.BaseError == 305 && passwordRequest) {
                    QString newPassword;
                    bool giveUp = false;
                    // An empty answer is not tried as a password: the request is repeated until
                    // there is text or the user gives up.
                    do {
                        newPassword.clear();
                        passwordRequest(newPassword, giveUp);
                    } while (!giveUp && newPassword.isEmpty());
                    if (giveUp) {
                        errorCode.Set(200, 1555);
                        return false;
                    }
                    password = newPassword;
                    continue;
                }
                if (ec.BaseError == 0)
                    errorCode.Set(305, 1560);
                else
                    errorCode.Set(ec.BaseError, ec.ExtError);
                return false;
            }

            // No stream exists at this point, so blocks still listed as used can be recycled.
            ZlibMemoryManager.FreeAllUsedZlibMem();
            const int blockSize = dec->GetBlockSize();
            InBuffer.Clear();
            InBuffer.ReservedBytes = dec->GetMaxTrailingBytes();
            OutBuffer.Clear();
            OutBuffer.ReservedBytes = 0;
            // Block sizes that divide 4096, such as 1 and 16, are read in units of 4096; others
            // use their own size.
            const int readUnit = (blockSize < 4096 && 4096 % blockSize == 0) ? 4096 : blockSize;
            // Each call discards the old contents of InBuffer, so it may run only once they are
            // consumed. The free space is rounded down to whole units: 10000 bytes with a unit of
            // 4096 give 8192.
            auto readIn = [&](int stage) {
                InBuffer.Clear();
                errorCode.Set(302, stage);
                const int room = (InBuffer.FreeSizeReserved() / readUnit) * readUnit;
                const int n = dec->Read(InBuffer, room);
                errorCode.Set(100, stage + 5);
                return n;
            };
            // Both methods send their output through here, so CRC, writing and byte count stay in
            // step. It returns false when the progress callback asks to stop, with code 200
            // already set.
            auto deliver = [&](const uint8_t *data, int n, int stage) {
                crc = ZipCrc32(crc, data, n);
                if (outStream) {
                    errorCode.Set(303, stage);
                    WriteStreamAll(outStream, data, n);
                    errorCode.Set(100, stage + 5);
                }
                processed += n;
                if (Progress(progress, ppFileProcess, processed)) {
                    errorCode.Set(200, stage + 10);
                    return false;
                }
                return true;
            };

            if (method == 8) {
                errorCode.Set(100, 1400);
                // The stream is local to this branch, so each early return and each exception ends
                // it and gives its blocks back.
                TZlibStream z(ZlibMemoryManager, false);
                int r = z.InitInflate();
                if (r < 0) {
                    // zlib's error codes are negative, so Z_DATA_ERROR (-3) is reported as 503.
                    errorCode.Set(500 - r, 1405);
                    return false;
                }
                if (Progress(progress, ppFileStart, 0)) {
                    errorCode.Set(200, 1410);
                    return false;
                }
                bool exhausted = false;
                r = Z_OK_;
                while (r == Z_OK_) {
                    // Input is refilled only when zlib has used it all, since zlib reads straight
                    // from InBuffer. Once reading is exhausted, inflate may still hand out pending
                    // output; if it can do nothing more it returns Z_BUF_ERROR, so a truncated
                    // stream ends the loop as an error.
                    if (z.AvailIn() == 0 && !exhausted) {
                        const int n = readIn(1415);
                        if (n > 0)
                            z.SetInput(InBuffer.GetPByte(0), n);
                        else
                            exhausted = true;
                    }
                    OutBuffer.Clear();
                    const int room = OutBuffer.FreeSizeReserved();
                    z.SetOutput(OutBuffer.GetPByte(0), room);
                    r = z.Run(exhausted);
                    if (r < 0) {
                        errorCode.Set(500 - r, 1425);
                        return false;
                    }
                    // The difference is what this pass wrote: 65536 offered with 1536 left means
                    // 64000 bytes. It is delivered before the loop tests r, so output that arrives
                    // together with the end of the stream is kept.
                    const int produced = room - z.AvailOut();
                    if (produced > 0 && !deliver(OutBuffer.GetPByte(0), produced, 1430))
                        return false;
                }
                if (r != Z_STREAM_END_) {
                    errorCode.Set(100, 1445);
                    return false;
                }
                // Ended by hand so that an error can be reported; the destructor then has nothing
                // left to do.
                r = z.End();
                if (r < 0) {
                    errorCode.Set(500 - r, 1450);
                    return false;
                }
                if (Progress(progress, ppFileEnd, processed)) {
                    errorCode.Set(200, 1455);
                    return false;
                }
            } else if (method == 0) {
                errorCode.Set(100, 1500);
                if (Progress(progress, ppFileStart, 0)) {
                    errorCode.Set(200, 1505);
                    return false;
                }
                // Stored data needs no second buffer: it goes from InBuffer straight to deliver
                // until a read returns nothing.
                for (;;) {
                    const int n = readIn(1510);
                    if (n <= 0)
                        break;
                    if (!deliver(InBuffer.GetPByte(0), n, 1520))
                        return false;
                }
                if (Progress(progress, ppFileEnd, processed)) {
                    errorCode.Set(200, 1535);
                    return false;
                }
            } else {
                errorCode.Set(308, 1570);
                return false;
            }
            ZlibMemoryManager.FreeAllUsedZlibMem();
        }
        errorCode.Set(100, 1574);
        // AE-2 entries skip this comparison, leaving only the size check below.
        if (!ae2 && crc != zfh.crc32) {
            errorCode.Set(306, 1575);
            return false;
        }
        // Catches data that ended early or ran on past the size in the central directory, even
        // where the CRC was not compared.
        if (processed != uncompSize) {
            errorCode.Set(304, 1580);
            errorCode.DbgError = QStringLiteral("%1 <> %2").arg(processed).arg(uncompSize);
            return false;
        }
        errorCode.Set(0, 1585);
        return true;
    } catch (const std::exception &e) {
        ZipCatchException(errorCode, e);
        // Unwinding has already destroyed the stream, so no one is using these blocks any more.
        ZlibMemoryManager.FreeAllUsedZlibMem();
        return false;
    }
}
