/* vorlix-baseline FILE TEXT_OFFSET TEXT_SIZE PTR_OFFSET PTR_SIZE WIDTH STEP REFERENCE
 *                TERMINATOR MULTIPLY
 *
 * The yardstick of the benchmarks: the pointer search as a plain C program
 * would do it, in one pass. It maps the file, walks the string starts, puts
 * every target value in a table (a direct one for 1- and 2-byte pointers,
 * else a range test, a bitmap and a hash table), reads the pointer block
 * once, filtering eight words at a time where the pointers are 4-byte
 * words, sorts the hits by string with a counting sort and prints them as
 * vorlix-search does. Numbers are decimal or 0x-hexadecimal; TERMINATOR is
 * one byte value, or -1 for none (a string at every multiple of MULTIPLY).
 * Only what the benchmarks need: little-endian pointers, no interval.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

/* Runs as one straight sequence in main, whose steps hand results on through arrays and file-level
   state. The walk yields the strings' pointer values, and from these either Direct or the range,
   bitmap and hash table are built; NumberOf reads whichever exists, so it may run only after that.
   Hits are kept as value number and position, sorted by number and printed string by string
   through PrintHex into Out, which has to be allocated before and emptied by a last Flush. */
typedef uint32_t v8u __attribute__((vector_size(32)));

static void Die(const char* what) {
    fprintf(stderr, "vorlix-baseline: %s\n", what);
    exit(2);
}

/* A request for no bytes still gets one, because malloc(0) may return NULL and would look like a
   lack of memory; a search without hits asks for such an array. */
static void* Grab(size_t bytes) {
    void* memory = malloc(bytes ? bytes : 1);
    if (!memory)
        Die("out of memory");
    return memory;
}

/* left counts the bytes from at to the end of the block. With four or more, a whole word is read
   and the mask drops what lies beyond the pointer's width. Nearer the end the bytes are joined one
   by one, highest first, so nothing past the block is read: 34 12 with left 2 gives 0x1234. */
static uint32_t Load(const uint8_t* at, int64_t left, uint32_t mask) {
    uint32_t value = 0;
    if (left >= 4) {
        memcpy(&value, at, 4);
        return value & mask;
    }
    for (int64_t k = left; k-- > 0;)
        value = value << 8 | at[k];
    return value & mask;
}

/* Target values to string-value numbers. */
static int32_t* Direct;    /* width <= 2: value -> number, or -1 */
static uint32_t Low, Span; /* width > 2: values lie in [Low, Low + Span] */
static uint64_t* Seen;     /* bit (value - Low) >> SeenShift */
static unsigned SeenShift;
/* Open addressing over HashMask + 1 slots, a power of two; a slot is empty while its HashNumber is
   negative. */
static uint32_t* HashKey;
static int32_t* HashNumber;
static uint32_t HashMask;

static uint32_t HashOf(uint32_t value) {
    return (value * 0x9E3779B1u) & HashMask;
}

static int32_t NumberOf(uint32_t value) {
    if (Direct)
        return Direct[value];
    /* A value below Low wraps to a huge key, so one comparison covers both ends of the range. A
       set bit in Seen is only a maybe when SeenShift is above 0, so the hash table decides. */
    const uint32_t key = value - Low;
    if (key > Span || !(Seen[key >> SeenShift >> 6] >> (key >> SeenShift & 63) & 1))
        return -1;
    /* Comes to an end because main makes the table at least twice as large as the number of
       starts, which leaves empty slots. */
    for (uint32_t slot = HashOf(value);; slot = (slot + 1) & HashMask) {
        if (HashNumber[slot] < 0)
            return -1;
        if (HashKey[slot] == value)
            return HashNumber[slot];
    }
}

static char* Out;
static size_t OutUsed;
enum { OutSize = 1 << 20 };

static void Flush(void) {
    /* write may take only part of the buffer, so each round goes on from the first byte not yet
       written. */
    size_t done = 0;
    while (done < OutUsed) {
        const ssize_t wrote = write(1, Out + done, OutUsed - done);
        if (wrote <= 0)
            Die("cannot write");
        done += (size_t)wrote;
    }
    OutUsed = 0;
}

static void PrintHex(uint64_t value) {
    static const char digits[] = "0123456789ABCDEF";
    char text[17];
    /* Digits are set from the right, before the line feed, then padded to eight: 0x1C0 becomes
       000001C0. Sixteen digits and the line feed fill text exactly. */
    int first = 16;
    text[16] = '\n';
    do {
        text[--first] = digits[value & 15];
        value >>= 4;
    } while (value);
    while (first > 8)
        text[--first] = '0';
    if (OutUsed + 17 > OutSize)
        Flush();
    memcpy(Out + OutUsed, text + first, (size_t)(17 - first));
    OutUsed += (size_t)(17 - first);
}

static const char Usage[] =
    "Usage: vorlix-baseline FILE TEXT_OFFSET TEXT_SIZE PTR_OFFSET PTR_SIZE WIDTH STEP\n"
    "                       REFERENCE TERMINATOR MULTIPLY\n";

int main(int argc, char** argv) {
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        printf("%s\nThe pointer search as a plain C program in one pass: the benchmarks'\n"
               "yardstick, started by vorlix-bench-search.\n",
               Usage);
        return 0;
    }
    if (argc != 11) {
        fprintf(stderr,
                "vorlix-baseline: ten arguments are needed, not %d\n"
                "Try 'vorlix-baseline --help' for more information.\n",
                argc - 1);
        return 2;
    }
    const int64_t textOffset = strtoll(argv[2], NULL, 0);
    const int64_t textSize = strtoll(argv[3], NULL, 0);
    const int64_t ptrOffset = strtoll(argv[4], NULL, 0);
    const int64_t ptrSize = strtoll(argv[5], NULL, 0);
    const int width = atoi(argv[6]);
    const int64_t step = strtoll(argv[7], NULL, 0);
    const uint32_t reference = (uint32_t)strtoull(argv[8], NULL, 0);
    const int terminator = atoi(argv[9]);
    const int64_t multiply = strtoll(argv[10], NULL, 0);
    if (width < 1 || width > 4 || step < 1)
        Die("bad width or step");

    const int fd = open(argv[1], O_RDONLY);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0)
        Die("cannot open the file");
    if (textOffset + textSize > info.st_size || ptrOffset + ptrSize > info.st_size)
        Die("blocks past the end of the file");
    const uint8_t* file =
        mmap(NULL, (size_t)info.st_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (file == MAP_FAILED)
        Die("cannot map the file");
    close(fd);
    const uint8_t* text = file + textOffset;
    const uint8_t* block = file + ptrOffset;
    /* Width 4 is set apart because shifting a 32-bit value by 32 is undefined in C; width 2 gives
       0xFFFF. */
    const uint32_t mask = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;

    /* The string starts and their values. */
    size_t startRoom = 1024, starts = 0;
    uint32_t* values = Grab(startRoom * sizeof *values);
    /* The end of the block counts as a start too, so an empty text block still has one. */
    for (int64_t t = 0; t <= textSize;) {
        if (starts == startRoom)
            values = realloc(values, (startRoom *= 2) * sizeof *values);
        if (!values)
            Die("out of memory");
        /* The number a pointer to this string holds: offset 0x1C00000 with reference 0xF8000000
           gives 0x9C00000 after wrapping at 32 bits. */
        values[starts++] = ((uint32_t)textOffset + (uint32_t)t - reference) & mask;
        int64_t next = t + 1;
        if (terminator >= 0) {
            const uint8_t* at =
                next < textSize ? memchr(text + next, terminator, (size_t)(textSize - next)) : NULL;
            if (!at)
                break;
            next = at - text + 1;
        }
        /* Rounds up and leaves an exact multiple alone: with 4, 6 becomes 8 and 8 stays 8. */
        if (multiply > 1)
            next = (next + multiply - 1) / multiply * multiply;
        t = next;
    }

    /* Value numbers: one per distinct value. */
    int32_t* numberOfStart = Grab(starts * sizeof *numberOfStart);
    /* Starts whose values agree after masking share a number, such as starts 256 bytes apart with
       1-byte pointers; numberOfStart lets each of them print the same hits. */
    int32_t numbers = 0;
    if (width <= 2) {
        Direct = Grab(((size_t)mask + 1) * sizeof *Direct);
        memset(Direct, 0xFF, ((size_t)mask + 1) * sizeof *Direct);
        for (size_t k = 0; k < starts; ++k) {
            if (Direct[values[k]] < 0)
                Direct[values[k]] = numbers++;
            numberOfStart[k] = Direct[values[k]];
        }
    } else {
        Low = values[0];
        uint32_t high = values[0];
        for (size_t k = 1; k < starts; ++k) {
            Low = values[k] < Low ? values[k] : Low;
            high = values[k] > high ? values[k] : high;
        }
        Span = high - Low;
        SeenShift = 0;
        /* Coarsens the bitmap until it takes about 8 MiB at most: the full span 0xFFFFFFFF gets a
           shift of 6. */
        while ((Span >> SeenShift) > (1u << 26))
            ++SeenShift;
        const size_t words = ((size_t)(Span >> SeenShift) >> 6) + 1;
        Seen = Grab(words * sizeof *Seen);
        memset(Seen, 0, words * sizeof *Seen);
        HashMask = 1;
        /* HashMask is the slot count until the decrement below makes it the mask that HashOf
           needs: 1000 starts give 2048 slots, then 2047. */
        while (HashMask < 2 * starts)
            HashMask <<= 1;
        HashKey = Grab(HashMask * sizeof *HashKey);
        HashNumber = Grab(HashMask * sizeof *HashNumber);
        memset(HashNumber, 0xFF, HashMask * sizeof *HashNumber);
        --HashMask;
        for (size_t k = 0; k < starts; ++k) {
            const uint32_t key = values[k] - Low;
            Seen[key >> SeenShift >> 6] |= 1ull << (key >> SeenShift & 63);
            uint32_t slot = HashOf(values[k]);
            while (HashNumber[slot] >= 0 && HashKey[slot] != values[k])
                slot = (slot + 1) & HashMask;
            if (HashNumber[slot] < 0) {
                HashKey[slot] = values[k];
                HashNumber[slot] = numbers++;
            }
            numberOfStart[k] = HashNumber[slot];
        }
    }

    /* The one pass: (number, position) of every hit, in position order. */
    const int64_t last = ptrSize - (step > width ? step : width);
    size_t hitRoom = 1 << 16, hits = 0;
    uint64_t* found = Grab(hitRoom * sizeof *found);
#define KEEP(position)                                                                             \
    do {                                                                                           \
        const int32_t number = NumberOf(Load(block + (position), ptrSize - (position), mask));     \
        if (number >= 0) {                                                                         \
            if (hits == hitRoom && !(found = realloc(found, (hitRoom *= 2) * sizeof *found)))      \
                Die("out of memory");                                                              \
            found[hits++] = (uint64_t)number << 32 | (uint64_t)(position);                         \
        }                                                                                          \
    } while (0)
    int64_t p = 0;
    if (step == 4 && width == 4 && !Direct) {
        const v8u low = {Low, Low, Low, Low, Low, Low, Low, Low};
        const v8u span = {Span, Span, Span, Span, Span, Span, Span, Span};
        /* last + 4 is ptrSize here, so each round has 32 bytes to read; the words left over go to
           the loop after this block. */
        for (; p + 32 <= last + 4; p += 32) {
            v8u words;
            memcpy(&words, block + p, sizeof words);
            const v8u inside = (words - low) <= span;
            uint64_t any;
            memcpy(&any, &inside, sizeof any);
            uint64_t rest[3];
            memcpy(rest, (const char*)&inside + 8, sizeof rest);
            /* The four 64-bit pieces cover the whole vector, so eight words out of range cost a
               single branch. */
            if (any | rest[0] | rest[1] | rest[2])
                for (int lane = 0; lane < 8; ++lane)
                    if (inside[lane])
                        KEEP(p + 4 * lane);
        }
    }
    for (; p <= last; p += step)
        KEEP(p);

    /* Counting sort by value number. */
    uint32_t* begin = Grab(((size_t)numbers + 1) * sizeof *begin);
    memset(begin, 0, ((size_t)numbers + 1) * sizeof *begin);
    /* Counting one place up lets the running sum turn begin[n] into the index of the first hit of
       number n: counts 2, 0, 3 give 0, 2, 2, 5. */
    for (size_t k = 0; k < hits; ++k)
        ++begin[(found[k] >> 32) + 1];
    for (int32_t n = 0; n < numbers; ++n)
        begin[n + 1] += begin[n];
    /* next moves on as hits are placed, while begin stays for the printing. Hits are taken in
       position order, so each string's positions stay ascending. */
    uint32_t* next = Grab(((size_t)numbers + 1) * sizeof *next);
    memcpy(next, begin, ((size_t)numbers + 1) * sizeof *next);
    uint32_t* sorted = Grab(hits * sizeof *sorted);
    for (size_t k = 0; k < hits; ++k)
        sorted[next[found[k] >> 32]++] = (uint32_t)found[k];

    Out = Grab(OutSize);
    for (size_t k = 0; k < starts; ++k)
        for (uint32_t h = begin[numberOfStart[k]]; h < begin[numberOfStart[k] + 1]; ++h)
            PrintHex((uint64_t)ptrOffset + sorted[h]);
    Flush();
    return 0;
}
