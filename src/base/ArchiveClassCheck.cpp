#include "base/ArchiveClassCheck.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "base/RunTogether.h"

namespace unarchiving {

bool ArchiveClassCheck::run() {
    const uint64_t count = s_.objects.count;
    const uint64_t threadCount =
        s_.helpers > 0
            ? std::min<uint64_t>(uint64_t(s_.helpers) + 1, (count - 1) / kLeastElementsPerThread)
            : 1;
    if (threadCount < 2) return checkClasses(1, count);
    // The objects are looked through in stretches, which the threads (this one among them)
    // take as they come free, reading nothing but the archive. Then, in order, the work they
    // counted is spent and the check itself goes on from wherever a stretch stopped (a
    // class description, say: an archive describes most of its classes in its first
    // stretch), so the answer is the one this thread alone would give.
    const uint64_t parts = std::max(threadCount, std::min((count - 1) / kLeastElementsPerThread,
                                                          threadCount * kStretchesPerThread));
    std::vector<ClassScan> scans(static_cast<size_t>(parts));
    for (uint64_t p = 0; p < parts; ++p) {
        scans[size_t(p)].first = 1 + (count - 1) * p / parts;
        scans[size_t(p)].last = 1 + (count - 1) * (p + 1) / parts;
    }
    std::atomic<size_t> nextScan{0};
    const auto scanStretches = [this, &scans, &nextScan] {
        for (size_t p = nextScan.fetch_add(1, std::memory_order_relaxed); p < scans.size();
             p = nextScan.fetch_add(1, std::memory_order_relaxed))
            scanClasses(s_.plist, s_.objects, scans[p]);
    };
    runTogether(int(threadCount), scanStretches);
    for (const ClassScan& scan : scans) {
        if (!s_.spend(scan.work)) return false;
        if (scan.stop < scan.last && !checkClasses(scan.stop, scan.last)) return false;
    }
    return !s_.failed;
}

bool ArchiveClassCheck::checkClasses(uint64_t first, uint64_t last) {
    RememberedKeys remembered;
    // Copies, so that the loop keeps their fields in registers.
    const BinaryPlistReader reader = s_.plist;
    const PlistObject list = s_.objects;
    for (uint64_t uid = first; uid < last && !s_.failed; ++uid) {
        PlistObject object;
        if (!reader.object(reader.arrayRef(list, uid), &object))
            return s_.fail(QStringLiteral("the property list holds a damaged object"));
        if (object.type != PlistType::Dict) continue;
        const unsigned char* refs = reader.bytes() + object.payload;
        const uint64_t size = object.count * static_cast<uint64_t>(reader.refSize());
        if (remembered.known(refs, size)) {
            s_.spend(object.count);
            continue;
        }
        const uint64_t nameRef = s_.find(object, s_.kClassName);
        if (nameRef != kNoValue && !s_.failed) s_.classDescription(uid);
        if (nameRef == kNoValue && !s_.failed) remembered.remember(refs, size);
    }
    return !s_.failed;
}

void ArchiveClassCheck::scanClasses(const BinaryPlistReader reader, const PlistObject list,
                                    ClassScan& scan) {
    RememberedKeys remembered;
    uint64_t work = 0;
    uint64_t uid = scan.first;
    for (; uid < scan.last; ++uid) {
        PlistObject object;
        if (!reader.object(reader.arrayRef(list, uid), &object)) break;
        if (object.type != PlistType::Dict) continue;
        const unsigned char* refs = reader.bytes() + object.payload;
        const uint64_t size = object.count * static_cast<uint64_t>(reader.refSize());
        if (!remembered.known(refs, size)) {
            if (!keysAreOtherTexts(reader, object)) break;
            remembered.remember(refs, size);
        }
        // A search that finds no "$classname" counts one unit per key, as a remembered set
        // of keys does.
        work += object.count;
    }
    scan.stop = uid;
    scan.work = work;
}

bool ArchiveClassCheck::keysAreOtherTexts(const BinaryPlistReader& reader,
                                          const PlistObject& dict) {
    static constexpr char kName[] = "$classname";
    constexpr uint64_t kNameLength = sizeof kName - 1;
    for (uint64_t k = 0; k < dict.count; ++k) {
        PlistObject key;
        if (!reader.object(reader.dictKeyRef(dict, k), &key) || key.type != PlistType::String)
            return false;
        const unsigned char* text = reader.bytes() + key.payload;
        bool same = key.count == kNameLength;
        if (key.width == 1) {
            for (uint64_t i = 0; i < key.count; ++i) {
                if (text[i] >= 0x80) return false;  // not read as a text
                same = same && text[i] == static_cast<unsigned char>(kName[i]);
            }
        } else {
            for (uint64_t i = 0; same && i < key.count; ++i)
                same = text[2 * i] == 0 && text[2 * i + 1] == static_cast<unsigned char>(kName[i]);
        }
        if (same) return false;
    }
    return true;
}

}  // namespace unarchiving
