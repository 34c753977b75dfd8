"""Where the build has a second inflater for the rest of a compressed body,
it gives what zlib alone gives, byte for byte: the output (a finished one,
and what a failed run leaves), standard output and error, and the status,
for sound streams of every kind and for every kind of damage, converting,
reverting and listing. QUILLORN_INFLATER=zlib makes the same program use
zlib alone; in a build without a second inflater both runs are zlib's."""
import os
import random
import zlib

import harness
from swfkit import body, cws, file_attributes, tag

BINARY_DATA = 87


def payload(size, rng):
    """Text and noise, as movies hold: many blocks at every level."""
    words = [bytes(rng.randrange(97, 123) for _ in range(rng.randrange(2, 9))) for _ in range(400)]
    out = bytearray()
    while len(out) < size:
        if rng.random() < 0.1:
            out += bytes(rng.randrange(256) for _ in range(rng.randrange(100, 2000)))
        else:
            out += rng.choice(words) + b" "
    return bytes(out[:size])


def movie_body(flags, rng, size=300000):
    tags = [file_attributes(flags)]
    while size > 0:
        piece = payload(min(size, 70000), rng)
        tags.append(tag(BINARY_DATA, piece, long_header=True))
        size -= len(piece)
    return body(tags + [tag(1), tag(0)])


def deflated(data, level=6, wbits=15, flush_every=0):
    encoder = zlib.compressobj(level, zlib.DEFLATED, wbits)
    if not flush_every:
        return encoder.compress(data) + encoder.flush()
    out = bytearray()
    for at in range(0, len(data), flush_every):
        out += encoder.compress(data[at:at + flush_every])
        out += encoder.flush(zlib.Z_FULL_FLUSH if at // flush_every % 2 else zlib.Z_SYNC_FLUSH)
    return bytes(out + encoder.flush())


def streams():
    """(name, Version, body, zlib stream) of every kind the splice meets."""
    rng = random.Random(7)
    plain = movie_body(0x00, rng)
    yield "level 1", 8, plain, deflated(plain, 1)
    yield "level 6", 8, plain, deflated(plain, 6)
    yield "level 9", 8, plain, deflated(plain, 9)
    yield "small window", 8, plain, deflated(plain, 6, 9)
    yield "flushed often", 8, plain, deflated(plain, 9, 15, 7000)
    as3 = movie_body(0x08, rng)
    yield "AS3 movie", 10, as3, deflated(as3, 6)
    # The first chunk needs no edit, so the splice point comes early, and
    # the stream's matches reach into a dictionary it never had: zlib finds
    # them too far back.
    early = movie_body(0x08, rng, 60000)
    dictionary = payload(20000, rng)
    encoder = zlib.compressobj(6, zlib.DEFLATED, -15, zdict=dictionary)
    data = early[:3000] + dictionary[5000:9000] + early[3000:]
    raw = encoder.compress(data[:3000]) + encoder.flush(zlib.Z_SYNC_FLUSH)
    raw += encoder.compress(data[3000:]) + encoder.flush()
    yield "reaching too far back", 8, data, b"\x78\x9c" + raw + zlib.adler32(data).to_bytes(4, "big")


def damaged(stream, rng):
    """(name, stream) for each kind of damage, at places picked by `rng`."""
    yield "sound", stream
    middle = bytearray(stream)
    middle[rng.randrange(len(stream) // 3, len(stream) * 2 // 3)] ^= 0x10
    yield "a bit flipped mid-stream", bytes(middle)
    late = bytearray(stream)
    late[len(stream) - 4 - rng.randrange(1, 30)] ^= 0x04
    yield "a bit flipped in the last block", bytes(late)
    yield "a wrong Adler-32", stream[:-1] + bytes([stream[-1] ^ 1])
    yield "cut mid-stream", stream[:len(stream) // 2]
    yield "cut in the Adler-32", stream[:-2]
    yield "cut before the Adler-32", stream[:-4]
    yield "bytes after the stream", stream + b"\x00trailing junk\xff"


class SecondInflater(harness.Case):
    def outcome(self, data, args, inflater):
        self.put("in.swf", data)
        if os.path.exists(self.path("out.swf")):
            os.unlink(self.path("out.swf"))
        env = {"QUILLORN_INFLATER": inflater}
        result = self.run_quillorn(*args, env=env)
        left = self.get("out.swf") if os.path.exists(self.path("out.swf")) else None
        return result.status, result.stdout, result.stderr, left

    def test_every_stream_and_damage_gives_what_zlib_gives(self):
        rng = random.Random(11)
        sound = set()
        for name, version, movie, stream in streams():
            for damage, broken in damaged(stream, rng):
                data = cws(version, movie, stream=broken)
                revert = ["/R"] if version >= 9 else []
                for args in (revert + ["in.swf", "out.swf"], ["/L", "in.swf"]):
                    with self.subTest(stream=name, damage=damage, args=args):
                        second = self.outcome(data, args, None)
                        alone = self.outcome(data, args, "zlib")
                        self.assertEqual(second, alone)
                        if args[-1] == "out.swf" and second[0] == 0:
                            sound.add((name, damage))
        # The comparison means something: the sound streams convert.
        self.assertTrue({(name, "sound") for name, _, _, _ in streams()
                         if name != "reaching too far back"} <= sound)
        self.assertNotIn(("reaching too far back", "sound"), sound)
