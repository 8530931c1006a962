#!/bin/sh
# Removes the users, the group and the lock file that the end-to-end tests create when they run
# as root, once every test that may use them has ended. Nothing to do for anyone else.
[ "$(id -u)" = 0 ] || exit 0
for user in splicer-alice splicer-bob; do
    if getent passwd "$user" >/dev/null; then
        userdel "$user" || exit 1
    fi
done
if getent group splicer-team >/dev/null; then
    groupdel splicer-team || exit 1
fi
rm -f /tmp/splicer-test-users.lock
