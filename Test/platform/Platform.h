// What Windows provides and other systems lack, behind one small interface.
#pragma once
