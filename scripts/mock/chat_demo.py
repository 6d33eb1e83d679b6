#!/usr/bin/env python3
"""Writes the signed-out chat workspace under app/assets/mock/chat/.

One workspace ("T0DEMO"): members with avatars, three channels, two direct messages, a
thread, reactions and an image file. Times are written against 2025-09-11 03:00, which
the program moves to the present while nobody is signed in.
"""
import json
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "app", "assets", "mock", "chat")
TEAM = "T0DEMO"
BASE = 1757545200  # 2025-09-10 23:00 UTC

MEMBERS = [
    ("U0ME", "alex", "Alex Morgan", (0x4F, 0x7D, 0xD9)),
    ("U1001", "kim", "Kim Tanaka", (0xE0, 0x7A, 0x5F)),
    ("U1002", "priya", "Priya Raman", (0x3D, 0xA5, 0x8A)),
    ("U1003", "marco", "Marco Bellini", (0x9B, 0x6A, 0xD6)),
    ("U1004", "lena", "Lena Fischer", (0xD9, 0xA4, 0x3A)),
]


def png(path, width, height, pixel):
    rows = b""
    for y in range(height):
        rows += b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(data)


def avatar(path, colour):
    light = tuple(min(255, c + 90) for c in colour)
    def pixel(x, y):
        head = math.hypot(x - 36, y - 28) < 14
        body = math.hypot(x - 36, y - 78) < 32
        return light if head or body else colour
    png(path, 72, 72, pixel)


def chart(path):
    bars = [40, 70, 55, 90, 120, 100, 140]
    def pixel(x, y):
        slot = (x - 20) // 50
        if 0 <= slot < len(bars) and (x - 20) % 50 < 34 and y > 180 - bars[slot]:
            return (0x4F, 0x7D, 0xD9) if slot % 2 == 0 else (0x3D, 0xA5, 0x8A)
        return (0xF4, 0xF6, 0xFA) if y % 40 else (0xDD, 0xE2, 0xEA)
    png(path, 380, 200, pixel)


def ts(minutes, micro=100):
    return "%d.%06d" % (BASE + minutes * 60, micro)


def section(*elements):
    return {"type": "rich_text_section", "elements": list(elements)}


def text(value, **style):
    element = {"type": "text", "text": value}
    if style:
        element["style"] = style
    return element


def blocks(block_id, *elements):
    return [{"type": "rich_text", "block_id": block_id, "elements": list(elements)}]


def message(user, at, body, **more):
    result = {"type": "message", "user": user, "text": body, "ts": at, "team": TEAM}
    result.update(more)
    return result


def main():
    os.makedirs(os.path.join(ROOT, TEAM, "threads", "C1001"), exist_ok=True)
    os.makedirs(os.path.join(ROOT, "avatars"), exist_ok=True)
    os.makedirs(os.path.join(ROOT, "files"), exist_ok=True)
    members = []
    for member_id, name, real, colour in MEMBERS:
        avatar(os.path.join(ROOT, "avatars", member_id + ".png"), colour)
        picture = "assets/mock/chat/avatars/%s.png" % member_id
        members.append({"id": member_id, "name": name, "team_id": TEAM, "deleted": False,
                        "profile": {"display_name": real.split()[0], "real_name": real,
                                    "image_48": picture, "image_72": picture}})
    chart(os.path.join(ROOT, "files", "weekly_signups.png"))

    channels = [
        {"id": "C1001", "name": "general", "is_channel": True, "is_member": True, "is_general": True,
         "created": BASE - 86400 * 200, "last_read": ts(16), "unread_count_display": 2},
        {"id": "C1002", "name": "design", "is_channel": True, "is_member": True,
         "created": BASE - 86400 * 120, "last_read": ts(62), "unread_count_display": 0},
        {"id": "C1003", "name": "random", "is_channel": True, "is_member": True,
         "created": BASE - 86400 * 90, "last_read": ts(5), "unread_count_display": 1},
        {"id": "D2001", "is_im": True, "user": "U1001", "created": BASE - 86400 * 60,
         "last_read": ts(40), "unread_count_display": 1},
        {"id": "D2002", "is_im": True, "user": "U1002", "created": BASE - 86400 * 30,
         "last_read": ts(50), "unread_count_display": 0},
    ]
    workspace = {
        "team": {"id": TEAM, "name": "Northwind Studio", "domain": "northwind-demo"},
        "me": "U0ME",
        "members": members,
        "groups": [{"id": "S3001", "team_id": TEAM, "name": "Design team", "handle": "design-team",
                    "users": ["U1002", "U1003"], "user_count": 2}],
        "emojis": [],
        "channels": channels,
    }
    with open(os.path.join(ROOT, TEAM, "workspace.json"), "w") as out:
        json.dump(workspace, out, indent=1, ensure_ascii=False)

    thread_ts = ts(12)
    general = [
        message("U1004", ts(-900), "Reminder: the quarterly planning doc closes on Friday."),
        message("U1002", ts(-880), "I've added the onboarding metrics to section 2."),
        message("U1003", ts(-860), "Thanks! I'll fold the support numbers in tonight.",
                reactions=[{"name": "pray", "count": 1, "users": ["U1002"]}]),
        message("U1001", ts(-700), "Standup moves to 9:45 tomorrow, the meeting room is booked before that."),
        message("U0ME", ts(-690), "Works for me."),
        message("U1004", ts(-600), "Does anyone have the link to the brand guidelines?"),
        message("U1002", ts(-595), "Here you go: <https://example.com/brand|brand guidelines>"),
        message("U1003", ts(0), "Morning all! The release checklist is pinned in the channel.",
                blocks=blocks("AAA", section(text("Morning all! The "), text("release checklist", bold=True),
                                             text(" is pinned in the channel.")))),
        message("U1002", thread_ts, "Can someone review the onboarding copy before lunch?",
                reply_count=2, reply_users=["U1001", "U0ME"], reply_users_count=2, latest_reply=ts(20),
                thread_ts=thread_ts,
                reactions=[{"name": "eyes", "count": 2, "users": ["U1001", "U1004"]}]),
        message("U1001", ts(14), "Deploy to staging went through :rocket: all checks green.",
                reactions=[{"name": "tada", "count": 3, "users": ["U1002", "U1003", "U1004"]},
                           {"name": "+1", "count": 1, "users": ["U1003"]}]),
        message("U1004", ts(16), "Heads up: the office wifi is down until 11."),
        message("U1003", ts(35), "Retro notes are up, thanks everyone for the input."),
        message("U1001", ts(41), "Lunch at the noodle place at 12:30? Reply here if you join."),
    ]
    question = next(m for m in general if m["ts"] == thread_ts)
    thread = [
        question,
        message("U1001", ts(18), "On it, I'll leave comments in the doc.", thread_ts=thread_ts,
                parent_user_id="U1002"),
        message("U0ME", ts(20), "Looks good to me, one typo in step 3.", thread_ts=thread_ts,
                parent_user_id="U1002"),
    ]
    design = [
        message("U1002", ts(45), "New signup chart for the landing page, feedback welcome.",
                files=[{"id": "F4001", "name": "weekly_signups.png", "title": "weekly_signups.png",
                        "mimetype": "image/png", "filetype": "png", "size": 2048,
                        "url_private": "assets/mock/chat/files/weekly_signups.png",
                        "url_private_download": "assets/mock/chat/files/weekly_signups.png",
                        "thumb_360": "assets/mock/chat/files/weekly_signups.png",
                        "thumb_360_w": 380, "thumb_360_h": 200, "original_w": 380, "original_h": 200}],
                reactions=[{"name": "heart", "count": 1, "users": ["U1003"]}]),
        message("U1003", ts(62), "Love the colours. Could the axis labels be a bit larger?"),
    ]
    random_ = [
        message("U1004", ts(5), "Who left the tiny cactus on my desk? :cactus:"),
        message("U1002", ts(22), "Friday board games are back this week!"),
    ]
    kim = [
        message("U1001", ts(38), "Hey, do you have a minute for the sprint plan?"),
        message("U0ME", ts(40), "Sure, give me ten minutes."),
        message("U1001", ts(52), "Great, I'll send a calendar invite."),
    ]
    priya = [
        message("U1002", ts(48), "Thanks for the quick review!"),
        message("U0ME", ts(50), "Anytime :slightly_smiling_face:"),
    ]
    for conversation, messages in (("C1001", general), ("C1002", design), ("C1003", random_),
                                   ("D2001", kim), ("D2002", priya)):
        with open(os.path.join(ROOT, TEAM, conversation + ".json"), "w") as out:
            json.dump({"messages": list(reversed(messages))}, out, indent=1, ensure_ascii=False)
    with open(os.path.join(ROOT, TEAM, "threads", "C1001", thread_ts + ".json"), "w") as out:
        json.dump({"messages": thread}, out, indent=1, ensure_ascii=False)


if __name__ == "__main__":
    main()
