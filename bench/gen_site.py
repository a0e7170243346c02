#!/usr/bin/python3
"""Generates a static site for scan benchmarks.

Usage: gen_site.py DIR PAGES [--seed N]
Pages live in folders of 100 (d0000/p000042.html). Each page has a title, a few paragraphs of
English text drawn from a fixed vocabulary, links to 20 other pages, 3 images, and one broken
link in ten pages. The same arguments give the same site.
"""
import os
import random
import sys

WORDS = ("harbour sailing club regatta lesson boat dinghy member season course safety knot "
         "rigging tack gybe racing rule wind tide weather coast bay shore committee volunteer "
         "training fleet spinnaker mast sail hull rudder crew skipper mooring jetty beacon chart "
         "navigation compass anchor storm calm breeze summer winter spring autumn evening morning").split()


def page_path(i):
    return "d%04d/p%06d.html" % (i // 100, i)


def main():
    root, pages = sys.argv[1], int(sys.argv[2])
    seed = int(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[3] == "--seed" else 1
    rnd = random.Random(seed)
    os.makedirs(os.path.join(root, "img"), exist_ok=True)
    gif = b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;"
    for k in range(50):
        with open(os.path.join(root, "img", "i%02d.gif" % k), "wb") as f:
            f.write(gif)
    for i in range(pages):
        path = os.path.join(root, page_path(i))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        title = " ".join(rnd.choice(WORDS) for _ in range(4)).title()
        paras = []
        for _ in range(3):
            paras.append("<p>" + " ".join(rnd.choice(WORDS) for _ in range(60)) + ".</p>")
        # Link to the next pages first so every page is reachable from the first.
        targets = [(i + 1) % pages, (i * 7 + 3) % pages] + [rnd.randrange(pages) for _ in range(18)]
        links = "".join('<a href="/%s">%s</a>\n' % (page_path(t), rnd.choice(WORDS)) for t in targets)
        if i % 10 == 0:
            links += '<a href="/missing/%d.html">gone</a>\n' % i
        imgs = "".join('<img src="/img/i%02d.gif" width="1" height="1" alt="x">' % rnd.randrange(50) for _ in range(3))
        with open(path, "w") as f:
            f.write("<html><head><title>%s</title></head><body>\n%s\n%s\n%s</body></html>\n"
                    % (title, "\n".join(paras), imgs, links))
    with open(os.path.join(root, "index.html"), "w") as f:
        f.write('<html><head><title>Benchmark site</title></head><body><a href="/%s">start</a></body></html>\n'
                % page_path(0))


if __name__ == "__main__":
    main()
